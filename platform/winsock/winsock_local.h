// What the Winsock files share among themselves.
#pragma once

namespace platform::winsock {

// True while a start-up stands without its clean-up.
bool Started();

}  // namespace platform::winsock
