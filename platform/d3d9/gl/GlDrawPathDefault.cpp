// Stand-in until the fixed-function emulation lands: draws nothing.

#include "platform/d3d9/gl/GlDrawPath.h"

namespace {
class GlNoDrawPath final : public GlDrawPath {
public:
    void Draw(const GlDrawCall&) override {}
};
} // namespace

std::unique_ptr<GlDrawPath> CreateGlDrawPath() { return std::make_unique<GlNoDrawPath>(); }
