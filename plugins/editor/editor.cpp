// The plugin's editor, in every format that shows one.
#include "DistrhoUI.hpp"

START_NAMESPACE_DISTRHO

namespace {

constexpr uint kWidth = 960;
constexpr uint kHeight = 540;

class Editor : public UI {
public:
    Editor() : UI(kWidth, kHeight, true) { loadSharedResources(); }

protected:
    void parameterChanged(uint32_t, float) override {}
#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void programLoaded(uint32_t) override {}
#endif
#if DISTRHO_PLUGIN_WANT_STATE
    void stateChanged(const char*, const char*) override {}
#endif

    void onNanoDisplay() override {
        beginPath();
        rect(0, 0, getWidth(), getHeight());
        fillColor(28, 26, 24);
        fill();
        fontSize(28.0f * static_cast<float>(getScaleFactor()));
        fillColor(230, 210, 170);
        textAlign(ALIGN_LEFT | ALIGN_TOP);
        text(20.0f, 16.0f, DISTRHO_PLUGIN_NAME, nullptr);
    }

private:
    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};

}  // namespace

UI* createUI() { return new Editor(); }

END_NAMESPACE_DISTRHO
