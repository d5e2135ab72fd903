// What a music graph holds, for tests of the code that builds it.
#pragma once

#include <vector>

#include "platform/dshow/dshow.h"

namespace testsupport {

// The graph's filters in its order; the graph keeps its own references, so none are held here.
inline std::vector<IBaseFilter*> GraphFilters(IGraphBuilder* graph) {
    std::vector<IBaseFilter*> filters;
    IEnumFilters* list = nullptr;
    if (!graph || FAILED(graph->EnumFilters(&list))) return filters;
    IBaseFilter* filter = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &filter, &fetched) == S_OK && fetched == 1) {
        filters.push_back(filter);
        filter->Release();
    }
    list->Release();
    return filters;
}

}  // namespace testsupport
