/*
 * Computes where the editor's parts sit, in units of a base width, and tells which control lies
 * under a point. Tables name the sections and their controls, and layOut turns them into
 * rectangles at compile time. The result, kPlaces, is constant and shared by the lookups for
 * controls, sections, lamps and meters, so none depends on call order. The preset button and its
 * menu have fixed places of their own, and hitAt tests against the same rectangles that the
 * lookups return.
 */
#include "editor/layout.h"

#include <algorithm>
#include <cctype>

#include "core/controls.h"

namespace quorv::editor {

namespace {

namespace qp = quorv::plugin;

// The order within each of these lists is the left-to-right order of the cells in the section.
constexpr std::array<int32_t, 5> kStutter = {kStutterAmount, kStutterRate, kStutterLength, kStutterRepeats,
                                             qp::kStutterSync};
constexpr std::array<int32_t, 4> kTape = {kWarbleDepth, kWarbleRate, kFlutterAmount, kPitchDrift};
constexpr std::array<int32_t, 5> kEcho = {kGhostEchoMix, kGhostEchoTime, kGhostEchoFeedback, kGhostEchoDarken,
                                          qp::kEchoSync};
constexpr std::array<int32_t, 3> kDropout = {kDropoutAmount, kDropoutRate, kDropoutLength};
constexpr std::array<int32_t, 2> kDigital = {kBitcrushBits, kSampleHold};
constexpr std::array<int32_t, 3> kDirt = {kNoiseFloor, kCrackleDensity, kCrackleIntensity};
constexpr std::array<int32_t, 3> kTone = {kDistortionDrive, kLowpassMuffle, kHighpassRumble};
constexpr std::array<int32_t, 4> kOutput = {kMix, kOutputGain, qp::kSeed, qp::kEnabled};

// The order matters: kRowStarts cuts this table into rows by index, and the last entry is the one
// the meters sit beside.
constexpr std::array<Section, 8> kSections = {{
    {"Stutter", kStutter, Lamp::StutterRepeating},
    {"Tape", kTape, Lamp::None},
    {"Ghost echo", kEcho, Lamp::None},
    {"Dropout", kDropout, Lamp::DropoutRunning},
    {"Digital", kDigital, Lamp::None},
    {"Noise and crackle", kDirt, Lamp::None},
    {"Tone", kTone, Lamp::None},
    {"Output", kOutput, Lamp::None},
}};

// The rows of sections, top to bottom; the last row shares its width with the meters.
constexpr std::array<std::size_t, 4> kRowStarts = {0, 3, 7, 8};

constexpr float kMargin = 12.0f;
constexpr float kHeaderHeight = 48.0f;
constexpr float kSectionGap = 10.0f;
constexpr float kSectionPadding = 8.0f;
constexpr float kSectionTitleHeight = 24.0f;
constexpr float kNameHeight = 28.0f;
constexpr float kDialSize = 52.0f;
constexpr float kValueHeight = 18.0f;
// Adds up to 138, so with the gap of 10 the rows start at 48, 196 and 344.
constexpr float kSectionHeight = kSectionTitleHeight + kNameHeight + kDialSize + 6.0f + kValueHeight + 10.0f;
// The cells of the last row are as wide as the second row's.
constexpr std::size_t kWidthRow = 1;

struct Places {
    std::array<ControlPlace, qp::kControlCount> controls{};
    std::array<Rect, kSections.size()> sections{};
    float lastRowRight = 0.0f;
};

// Takes margins, gaps and paddings off the base width and shares the rest equally among the row's
// cells, so the row ends exactly at the right margin. Row 1 has 4 sections and 11 cells: 3 gaps
// and 8 paddings come off before dividing by 11.
constexpr float cellWidthOfRow(std::size_t row) {
    std::size_t cells = 0;
    for (std::size_t s = kRowStarts[row]; s < kRowStarts[row + 1]; ++s) cells += kSections[s].controls.size();
    const auto count = static_cast<float>(kRowStarts[row + 1] - kRowStarts[row]);
    return (kBaseWidth - 2.0f * kMargin - (count - 1.0f) * kSectionGap - count * 2.0f * kSectionPadding) /
           static_cast<float>(cells);
}

// Places are indexed by control id, not by table order. A control listed twice would keep only its
// later place, and one listed nowhere keeps the default place.
constexpr Places layOut() {
    Places p;
    for (std::size_t row = 0; row + 1 < kRowStarts.size(); ++row) {
        // The last row borrows another row's cell width because its 4 cells would otherwise
        // stretch over the full width and leave no room for the meters.
        const float cell = row + 2 < kRowStarts.size() ? cellWidthOfRow(row) : cellWidthOfRow(kWidthRow);
        const float top = kHeaderHeight + static_cast<float>(row) * (kSectionHeight + kSectionGap);
        float x = kMargin;
        for (std::size_t s = kRowStarts[row]; s < kRowStarts[row + 1]; ++s) {
            const Section& section = kSections[s];
            const float width = 2.0f * kSectionPadding + cell * static_cast<float>(section.controls.size());
            p.sections[s] = {x, top, width, kSectionHeight};
            for (std::size_t i = 0; i < section.controls.size(); ++i) {
                ControlPlace& place = p.controls[static_cast<std::size_t>(section.controls[i])];
                place.control = section.controls[i];
                const float cx = x + kSectionPadding + cell * static_cast<float>(i);
                const float cy = top + kSectionTitleHeight;
                place.cell = {cx, cy, cell, kSectionHeight - kSectionTitleHeight};
                place.name = {cx + 2.0f, cy, cell - 4.0f, kNameHeight};
                // Centres the dial: a cell 60 wide leaves 4 on each side.
                place.dial = {cx + (cell - kDialSize) / 2.0f, cy + kNameHeight, kDialSize, kDialSize};
                place.value = {cx + 2.0f, cy + kNameHeight + kDialSize + 6.0f, cell - 4.0f, kValueHeight};
            }
            x += width + kSectionGap;
        }
        // Overwritten by each row, so the last one stands. It already includes the gap after the
        // section, so the meters can start right here.
        p.lastRowRight = x;
    }
    return p;
}

// Being constexpr, this makes a control id outside the controls array a compile error.
constexpr Places kPlaces = layOut();

constexpr Rect kPresetButton = {200.0f, 10.0f, 240.0f, 28.0f};
constexpr float kPresetRowHeight = 24.0f;

// Ignores case and needs a space after the prefix, so a name equal to the prefix does not match
// and the remainder is never empty of characters. The size test also keeps the index in range.
bool startsWithWord(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name[prefix.size()] != ' ') return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

std::span<const Section> sections() { return kSections; }

// Drops the section title where the name repeats it: under "Ghost echo", a name "Ghost Echo Mix"
// would become "Mix".
std::string_view shortName(const Section& section, int32_t control) {
    const std::string_view name = qp::controlRow(control).name;
    return startsWithWord(name, section.title) ? name.substr(section.title.size() + 1) : name;
}

const ControlPlace& placeOf(int32_t control) {
    // Static, so the reference returned for an invalid id stays valid after the call.
    static constexpr ControlPlace kNowhere{};
    return qp::isValidControl(control) ? kPlaces.controls[static_cast<std::size_t>(control)] : kNowhere;
}

Rect sectionRect(std::size_t section) {
    return section < kSections.size() ? kPlaces.sections[section] : Rect{};
}

// Gives the first section carrying this lamp a square at its top right; Lamp::None, shared by
// several sections, yields the default Rect.
Rect lampRect(Lamp lamp) {
    for (std::size_t s = 0; s < kSections.size(); ++s) {
        if (kSections[s].lamp != lamp || lamp == Lamp::None) continue;
        const Rect r = kPlaces.sections[s];
        return {r.x + r.w - kSectionPadding - 14.0f, r.y + 6.0f, 12.0f, 12.0f};
    }
    return {};
}

Rect presetButton() { return kPresetButton; }

// Row 0 starts at 40, just under the button, and row 2 at 88. The row is not checked against
// kPresetRows.
Rect presetRow(std::size_t row) {
    return {kPresetButton.x,
            kPresetButton.y + kPresetButton.h + 2.0f + kPresetRowHeight * static_cast<float>(row),
            kPresetButton.w, kPresetRowHeight};
}

Rect presetMenu() {
    const Rect first = presetRow(0);
    return {first.x, first.y, first.w, kPresetRowHeight * static_cast<float>(kPresetRows)};
}

namespace {

Rect meterPanel() {
    const Rect last = kPlaces.sections[kSections.size() - 1];
    const float x = kPlaces.lastRowRight;
    return {x, last.y, kBaseWidth - kMargin - x, last.h};
}

// Label, bar and reading share one line with gaps of 4: the label ends at 40 and the bar starts at
// 44. The rows are 34 apart.
MeterPlace meterRow(int row) {
    const Rect panel = meterPanel();
    const float y = panel.y + kSectionTitleHeight + 10.0f + static_cast<float>(row) * 34.0f;
    return {{panel.x + 44.0f, y, panel.w - 44.0f - 70.0f, 16.0f},
            {panel.x + 8.0f, y, 32.0f, 16.0f},
            {panel.x + panel.w - 66.0f, y, 60.0f, 16.0f}};
}

}  // namespace

MeterPlace inputMeter() { return meterRow(0); }
MeterPlace outputMeter() { return meterRow(1); }

// Spans both meters from label to reading, relying on the output meter being the lower one.
Rect meterArea() {
    const MeterPlace in = inputMeter(), out = outputMeter();
    return {in.label.x, in.bar.y, in.reading.x + in.reading.w - in.label.x, out.bar.y + out.bar.h - in.bar.y};
}

float meterTravel(float db) {
    // Written as a negated comparison so that NaN also gives 0, as does silence at minus infinity.
    if (!(db > kMeterFloorDb)) return 0.0f;
    return std::min(1.0f, (db - kMeterFloorDb) / (kMeterTopDb - kMeterFloorDb));
}

// The button is tested first, then each control's dial and value; a control's name does not count
// as a hit.
Hit hitAt(float x, float y) {
    if (kPresetButton.contains(x, y)) return {Hit::PresetButton, -1};
    for (const ControlPlace& place : kPlaces.controls) {
        if (place.dial.contains(x, y)) return {Hit::Dial, place.control};
        if (place.value.contains(x, y)) return {Hit::Value, place.control};
    }
    return {};
}

}  // namespace quorv::editor
