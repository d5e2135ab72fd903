# Standard headers most library sources parse; nothing of the project's own, so an
# edit of a project header never rebuilds the precompiled header.
set(KELVARA_LIB_PCH
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <new> <optional> <sstream> <string> <string_view>
  <system_error> <unordered_map> <utility> <vector>)
