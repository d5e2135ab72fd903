// World files, loaded with graphics when the first byte's low bit is set. A world that
// loads must hold no index outside its arrays: the tree of every model is walked and
// every index between the chunks is followed, so that a missed check reads out of bounds
// under the sanitizers. The record is then freed and must be empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/World/kbsp.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace kbsp_fuzz {

volatile float sink = 0;

void Touch(const kvVector3& v) { sink = sink + v.X + v.Y + v.Z; }

// The leaf of a child or root index.
const GFX_Leaf& LeafOf(const KBSP_Data& b, std::int32_t child) {
    const std::int64_t leaf = -(static_cast<std::int64_t>(child) + 1);
    FUZZ_CHECK(leaf >= 0 && leaf < b.NumGFXLeafs);
    return b.GFXLeafs[leaf];
}

void Face(const KBSP_Data& b, std::int32_t index) {
    FUZZ_CHECK(index >= 0 && index < b.NumGFXFaces);
    const GFX_Face& f = b.GFXFaces[index];
    sink = sink + b.GFXPlanes[f.PlaneNum].Dist + b.GFXTexInfo[f.TexInfo].Alpha;
    for (std::int32_t k = 0; k < f.NumVerts; ++k) {
        Touch(b.GFXVerts[b.GFXVertIndexList[f.FirstVert + k]]);
        if (b.NumGFXRGBVerts > 0) Touch(b.GFXRGBVerts[f.FirstVert + k]);
    }
    if (f.LightOfs >= 0 && b.NumGFXLightData > 0) {
        const std::int64_t styles = KBSP_FaceLightmaps(f);
        const std::int64_t last = f.LightOfs + styles * f.LWidth * f.LHeight * 3;
        sink = sink + b.GFXLightData[f.LightOfs] + b.GFXLightData[last];
    }
}

void Leaf(const KBSP_Data& b, const GFX_Leaf& l, bool graphics) {
    if (graphics)
        for (std::int32_t k = 0; k < l.NumFaces; ++k) Face(b, b.GFXLeafFaces[l.FirstFace + k]);
    for (std::int32_t k = 0; k < l.NumSides; ++k) sink = sink + b.GFXPlanes[b.GFXLeafSides[l.FirstSide + k].PlaneNum].Dist;
    if (l.Cluster >= 0) {
        const std::int32_t row = b.GFXClusters[l.Cluster].VisOfs;
        const std::int32_t clusters = b.NumGFXModels > 0 ? b.GFXModels[0].NumClusters : 0;
        if (row >= 0)
            for (std::int32_t i = 0; i < clusters; ++i) sink = sink + b.GFXVisData[row + i / 8];
    }
    const GFX_Area& area = b.GFXAreas[l.Area];
    for (std::int32_t k = 0; k < area.NumAreaPortals; ++k) {
        const GFX_AreaPortal& p = b.GFXAreaPortals[area.FirstAreaPortal + k];
        Touch(b.GFXModels[p.ModelNum].Origin);
        sink = sink + static_cast<float>(b.GFXAreas[p.Area].NumAreaPortals);
    }
}

// Every model's tree, walked without recursion; a walk longer than the node count means
// a node was reached twice.
void Walk(const KBSP_Data& b, bool graphics) {
    for (std::int32_t m = 0; m < b.NumGFXModels; ++m) {
        const GFX_Model& model = b.GFXModels[m];
        for (std::int32_t k = 0; k < model.NumLeafs; ++k) sink = sink + b.GFXLeafs[model.FirstLeaf + k].Contents;
        for (std::int32_t area : model.Areas) sink = sink + static_cast<float>(b.GFXAreas[area].FirstAreaPortal);
        std::vector<std::int32_t> stack{model.RootNode};
        std::int64_t visited = 0;
        while (!stack.empty()) {
            const std::int32_t at = stack.back();
            stack.pop_back();
            if (at < 0) {
                Leaf(b, LeafOf(b, at), graphics);
                continue;
            }
            FUZZ_CHECK(at < b.NumGFXNodes);
            FUZZ_CHECK(++visited <= b.NumGFXNodes);
            const GFX_Node& n = b.GFXNodes[at];
            sink = sink + b.GFXPlanes[n.PlaneNum].Dist;
            if (graphics)
                for (std::int32_t k = 0; k < n.NumFaces; ++k) Face(b, n.FirstFace + k);
            stack.push_back(n.Children[0]);
            stack.push_back(n.Children[1]);
        }
    }
    if (graphics)
        for (std::int32_t i = 0; i < b.NumGFXTexInfo; ++i) {
            const GFX_TexInfo& t = b.GFXTexInfo[i];
            const GFX_Metadata& meta = b.GFXMetadata[t.Texture];
            if (meta.Width > 0) FUZZ_CHECK(!(t.Shift[0] >= meta.Width) && !(t.Shift[0] <= -meta.Width));
            if (meta.Height > 0) FUZZ_CHECK(!(t.Shift[1] >= meta.Height) && !(t.Shift[1] <= -meta.Height));
        }
    else
        FUZZ_CHECK(b.NumGFXFaces == 0 && b.NumGFXVerts == 0 && b.NumGFXVertIndexList == 0 && b.NumGFXMetadata == 0);
    GFX_Patch patch;
    for (std::int32_t i = 0; KBSP_GetPatch(&b, i, &patch); ++i) sink = sink + patch.Shift[0];
}

}  // namespace kbsp_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kbsp_fuzz;
    fuzz::Folder();
    if (size == 0) return 0;
    const bool graphics = data[0] & 1;
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data + 1, size - 1).release());
    KBSP_Data bsp{};
    if (KBSP_LoadKBSPFile(file, &bsp, graphics ? 1 : 0)) Walk(bsp, graphics);
    kvVFile_Close(file);
    KBSP_Free(&bsp);
    FUZZ_CHECK(bsp.GFXModels == nullptr && bsp.NumGFXModels == 0 && bsp.GFXNodes == nullptr &&
               bsp.GFXTexInfo == nullptr && bsp.NumGFXMetadata == 0 && bsp.GFXEntData == nullptr);
    return 0;
}
