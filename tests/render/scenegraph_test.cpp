/*
 * Checks tess::isSoftwareGlRenderer() against a table that pairs each driver string with the
 * expected verdict. The AMD entry mentions LLVM and is still hardware, so matching that word alone
 * would fail. A mismatch prints its string and the loop goes on.
 */
#include "scenegraph.h"

#include <gtest/gtest.h>

namespace {

struct Renderer
{
    const char *name;
    bool software;
};

// GL_RENDERER strings as drivers report them.
constexpr Renderer renderers[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"softpipe", true},
    {"Software Rasterizer", true},
    {"Mesa X11 swrast", true},
    {"Google SwiftShader", true},
    {"GDI Generic", true},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
    {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
    {"virgl", false},
};

TEST(SceneGraph, OnlyCpuRasterisersCountAsSoftware)
{
    for (const Renderer &r : renderers)
        EXPECT_EQ(tess::isSoftwareGlRenderer(r.name), r.software) << r.name;
}

} // namespace
