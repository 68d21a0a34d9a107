#include "tool/d88info/map_svg.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

#include "tool/common/display.h"
#include "tool/common/output_file.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"
#include "tool/d88info/exit_status.h"
#include "tool/d88info/texts.h"
#include "tool/d88info/write_output.h"
#include "tool/diskset/identification.h"

namespace d88info {
namespace {

// Geometry, in pixels.
constexpr int kCellWidth = 18;
constexpr int kCellHeight = 12;
constexpr int kMargin = 16;
constexpr int kRowLabelWidth = 118;
constexpr int kRightLabelWidth = 420;
constexpr int kOtherGap = 14;  // between the grid and the column of the other R
constexpr int kLineHeight = 16;
constexpr int kLegendItemWidth = 330;
constexpr int kLegendColumns = 3;
constexpr int kLegendRowHeight = 18;

struct StateStyle {
    const char* fill;  // Okabe-Ito colours, which stay apart for colour-blind eyes
    const char* mark;  // drawn in the cell too, so that no state rests on colour alone
    const char* markFill;
};

// In the order of State.
constexpr StateStyle kStyles[] = {
    {"#FFFFFF", "", "#000000"},  {"#000000", "?", "#FFFFFF"}, {"#D55E00", "!", "#000000"},
    {"#E69F00", "<", "#000000"}, {"#0072B2", "f", "#FFFFFF"}, {"#F0E442", "2", "#000000"},
    {"#CC79A7", "d", "#000000"}, {"#56B4E9", "", "#000000"},
};

const StateStyle& StyleOf(State state) {
    return kStyles[static_cast<int>(state)];
}

constexpr const char* kMissingStroke = "#999999";
constexpr const char* kIdOutline = "#009E73";
constexpr const char* kCutOutline = "#000000";
constexpr const char* kNotWrittenOutline = "#D55E00";
// The hatching over the sectors of a file that is not written.
constexpr const char* kHatchId = "not-written-hatch";
static_assert(std::size(kStyles) == kStateCount, "a style for every state");

// Text for the document: valid UTF-8, with the five characters that XML reserves escaped.
std::string Xml(std::string_view bytes) {
    static const std::map<char, std::string> kEntities = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};
    std::string text;
    for (const char ch : common::DisplayPath(bytes)) {
        const auto entity = kEntities.find(ch);
        text += entity != kEntities.end() ? entity->second : std::string(1, ch);
    }
    return text;
}

// The cell's class: `kind` ("cell", or "other" for the column of the other R), then every state
// its records are in.
std::string CellClass(const MappedTrack& track, const Cell& cell,
                      const std::string& kind = "cell") {
    std::string text = kind;
    if (cell.records.empty()) {
        return text + (track.present ? " missing" : " missing absent");
    }
    text += cell.damaged ? " damaged" : "";
    text += cell.error ? " error" : "";
    text += cell.shortData ? " short" : "";
    text += cell.longData ? " long" : "";
    text += cell.foreign ? " foreign" : "";
    text += cell.duplicate ? " duplicate" : "";
    text += cell.deleted ? " deleted" : "";
    return text + (cell.Primary() == State::kGood ? " good" : "");
}

class Svg {
  public:
    void Line(const std::string& text) { document_ += text + '\n'; }

    void Text(int x, int y, const std::string& cls, const std::string& text,
              const char* anchor = "start", const std::string& style = "") {
        Line("<text class=\"" + cls + "\" x=\"" + std::to_string(x) + "\" y=\"" +
             std::to_string(y) + "\" text-anchor=\"" + anchor + "\"" + style + ">" + Xml(text) +
             "</text>");
    }

    std::string& Document() { return document_; }

  private:
    std::string document_;
};

std::string Rect(double x, double y, double width, double height) {
    char text[160];
    (void)std::snprintf(text, sizeof text, R"(x="%.1f" y="%.1f" width="%.1f" height="%.1f")", x, y,
                        width, height);  // always fits
    return text;
}

struct Layout {
    int width = 0;
    int height = 0;
    int gridLeft = 0;
    int gridTop = 0;
    int gridRight = 0;
    int otherLeft = 0;  // of the column of the other R
    int rightLabelLeft = 0;

    double CellX(const DiskMap& map, int r) const {
        return gridLeft + (r - map.lowestR) * kCellWidth;
    }
    double CellY(int track) const { return gridTop + track * kCellHeight; }
};

// The states, three outlines and the stop mark.
constexpr int kLegendItems = static_cast<int>(std::size(kStyles)) + 4;

Layout LayOut(const DiskMap& map, std::size_t infoLines) {
    Layout layout;
    const int columns = map.ColumnCount();
    const int rows = static_cast<int>(map.tracks.size());
    const int legendRows = (kLegendItems + kLegendColumns - 1) / kLegendColumns;
    layout.gridLeft = kMargin + kRowLabelWidth;
    layout.gridTop = kMargin + 24 + static_cast<int>(infoLines) * kLineHeight + 8 +
                     legendRows * kLegendRowHeight + 20;
    layout.gridRight = layout.gridLeft + columns * kCellWidth;
    layout.otherLeft = layout.gridRight + kOtherGap;
    layout.rightLabelLeft =
        (map.othersDrawn ? layout.otherLeft + kCellWidth : layout.gridRight) + 10;
    layout.width = std::max(layout.rightLabelLeft + kRightLabelWidth,
                            2 * kMargin + kLegendColumns * kLegendItemWidth);
    layout.height = layout.gridTop + rows * kCellHeight + kMargin;
    return layout;
}

// The heading names the files that do not come out whole.
void DrawHeading(Svg& svg, const DiskMap& map, const std::vector<std::string>& info) {
    svg.Text(kMargin, kMargin + 16, "heading", Heading(map), "start",
             R"( font-size="15" font-weight="bold")");
    int y = kMargin + 24 + kLineHeight - 4;
    for (const std::string& line : info) {
        svg.Text(kMargin, y, "info", line, "start", R"( font-size="11")");
        y += kLineHeight;
    }
}

void DrawLegend(Svg& svg, int top) {
    struct Item {
        std::string swatch;
        std::string text;
    };
    std::vector<Item> items;
    for (int state = 0; state < kStateCount; ++state) {
        const StateStyle& style = kStyles[state];
        const bool white = std::string_view(style.fill) == "#FFFFFF";
        items.push_back({std::string("fill=\"") + style.fill + "\"" +
                             (white ? std::string(" stroke=\"") + kMissingStroke + "\"" : ""),
                         StateLegend(static_cast<State>(state))});
    }
    items.push_back({std::string("fill=\"none\" stroke=\"") + kIdOutline + "\" stroke-width=\"3\"",
                     common::Tr("the identification sector")});
    items.push_back({std::string("fill=\"none\" stroke=\"") + kCutOutline +
                         "\" stroke-width=\"2\" stroke-dasharray=\"4,2\"",
                     common::Tr("a cut (outlines alternate solid and dashed)")});
    items.push_back({std::string("fill=\"url(#") + kHatchId + ")\" stroke=\"" + kNotWrittenOutline +
                         "\" stroke-width=\"3\"",
                     common::Tr("a file not written (hatched; labelled so)")});
    items.push_back({"", common::Tr("where a cut stops (a sector missing or short)")});
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int x = kMargin + static_cast<int>(i % kLegendColumns) * kLegendItemWidth;
        const int y = top + static_cast<int>(i / kLegendColumns) * kLegendRowHeight;
        if (items[i].swatch.empty()) {
            svg.Line("<path class=\"legend\" d=\"M" + std::to_string(x) + "," + std::to_string(y) +
                     " h7 l-7,7 z\" fill=\"#000000\"/>");
        } else {
            svg.Line("<rect class=\"legend\" " + Rect(x, y, kCellWidth - 1, kCellHeight - 1) + " " +
                     items[i].swatch + "/>");
        }
        if (i < std::size(kStyles) && kStyles[i].mark[0] != '\0') {
            svg.Text(x + kCellWidth / 2, y + kCellHeight - 3, "mark", kStyles[i].mark, "middle",
                     std::string(" fill=\"") + kStyles[i].markFill + "\"");
        }
        svg.Text(x + kCellWidth + 6, y + kCellHeight - 2, "legend", items[i].text);
    }
}

void DrawColumnHeads(Svg& svg, const DiskMap& map, const Layout& layout) {
    svg.Text(layout.gridLeft - 6, layout.gridTop - 4, "column", "R", "end");
    for (int r = map.lowestR; r <= map.highestR; ++r) {
        svg.Text(static_cast<int>(layout.CellX(map, r)) + kCellWidth / 2, layout.gridTop - 4,
                 "column", std::to_string(r), "middle");
    }
    if (map.othersDrawn) {
        svg.Text(layout.otherLeft + kCellWidth / 2, layout.gridTop - 4, "column",
                 common::Tr("other"), "middle");
    }
}

// A cell at `x`, `y`, coloured and marked by the state of its records; `tooltip` is its title, if
// it gets one.
void DrawCellAt(Svg& svg, double x, double y, const std::string& cls, const std::string& id,
                const Cell& cell, const std::string& tooltip) {
    const State state = cell.Primary();
    const StateStyle& style = StyleOf(state);
    svg.Line("<rect class=\"" + cls + "\" id=\"" + id + "\" " +
             Rect(x + 0.5, y + 0.5, kCellWidth - 1, kCellHeight - 1) + " fill=\"" + style.fill +
             "\"" + (tooltip.empty() ? "/>" : "><title>" + Xml(tooltip) + "</title></rect>"));
    std::string mark = style.mark;
    if (state == State::kLength && !cell.shortData) {
        mark = ">";
    }
    if (!mark.empty()) {
        svg.Text(static_cast<int>(x) + kCellWidth / 2, static_cast<int>(y) + kCellHeight - 2,
                 "mark", mark, "middle",
                 std::string(" stroke=\"none\" fill=\"") + style.markFill + "\"");
    }
}

// `describedLeft` is how many more cells may carry a tooltip.
void DrawCell(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track, int r,
              const Cell& cell, std::int64_t& describedLeft) {
    const std::string id = "t" + std::to_string(track.track) + "-r" + std::to_string(r);
    DrawCellAt(svg, layout.CellX(map, r), layout.CellY(track.track), CellClass(track, cell), id,
               cell, describedLeft-- > 0 ? CellTooltip(track, r, cell) : "");
}

// The records of the row's R values outside the columns, in one cell after them.
void DrawOtherCell(Svg& svg, const Layout& layout, const MappedTrack& track, const Cell& other,
                   std::int64_t& describedLeft) {
    const std::string id = "t" + std::to_string(track.track) + "-other";
    DrawCellAt(svg, layout.otherLeft, layout.CellY(track.track), CellClass(track, other, "other"),
               id, other, describedLeft-- > 0 ? OtherTooltip(track, other) : "");
}

// A row whose records are not drawn on it: one band across the grid that says why.
void DrawBand(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track,
              const std::string& cssClass, const std::string& why) {
    const double width = map.ColumnCount() * kCellWidth - 1;
    svg.Line("<rect class=\"" + cssClass + "\" id=\"t" + std::to_string(track.track) + "\" " +
             Rect(layout.CellX(map, map.lowestR) + 0.5, layout.CellY(track.track) + 0.5, width,
                  kCellHeight - 1) +
             " fill=\"#EEEEEE\" stroke=\"" + kMissingStroke + "\" stroke-width=\"0.5\"><title>" +
             Xml(common::Tr("{track}: {why}", {{"track", TrackName(track.track)}, {"why", why}})) +
             "</title></rect>");
}

void DrawRow(Svg& svg, const DiskMap& map, const Layout& layout, const MappedTrack& track,
             std::int64_t& describedLeft) {
    const int baseline = static_cast<int>(layout.CellY(track.track)) + kCellHeight - 3;
    svg.Text(layout.gridLeft - 6, baseline, "row", TrackName(track.track), "end",
             " stroke=\"none\"");
    if (track.IsBand()) {
        DrawBand(svg, map, layout, track,
                 track.kind == TrackReport::Kind::kListedAt ? "same-records" : "not-read",
                 BandText(map, track));
        return;
    }
    const RowCells cells = CellsOf(track, map);
    for (int r = map.lowestR; r <= map.highestR; ++r) {
        DrawCell(svg, map, layout, track, r,
                 cells.columns[static_cast<std::size_t>(r - map.lowestR)], describedLeft);
    }
    if (!cells.other.records.empty()) {
        DrawOtherCell(svg, layout, track, cells.other, describedLeft);
    }
}

// How the outline of a cut is drawn: how far inside its cells, and its attributes.
struct Outline {
    std::string cls;
    double inset = 0;
    std::string attributes;
};

// The outline of the cut of number `index`. Neighbouring cuts share a sector, so every other
// outline is dashed and drawn inset. A file that is not written is hatched over, in a vermilion
// outline of its own.
Outline OutlineOf(const PlannedCut& cut, std::size_t index) {
    const bool odd = index % 2 == 1;
    switch (cut.outcome) {
        case PlannedCut::Outcome::kNotWritten:
            return {"cut not-written", 1.0,
                    std::string("fill=\"url(#") + kHatchId + ")\" stroke=\"" + kNotWrittenOutline +
                        "\" stroke-width=\"2\""};
        case PlannedCut::Outcome::kBrokenOff:
        case PlannedCut::Outcome::kWhole:
            break;
    }
    return {cut.outcome == PlannedCut::Outcome::kBrokenOff ? "cut broken-off" : "cut whole",
            odd ? 2.0 : 0.5,
            std::string("fill=\"none\" stroke=\"") + kCutOutline + "\" stroke-width=\"" +
                (odd ? "1.5" : "2") + "\"" + (odd ? " stroke-dasharray=\"4,2\"" : "")};
}

void DrawCut(Svg& svg, const DiskMap& map, const Layout& layout, const PlannedCut& cut,
             std::size_t index) {
    const Outline outline = OutlineOf(cut, index);
    const double inset = outline.inset;
    const std::string rest =
        " " + outline.attributes + "><title>" + Xml(CutTooltip(cut)) + "</title></rect>";
    int piece = 0;
    for (const CutSegment& segment : CutSegments(cut)) {
        if (segment.track >= static_cast<int>(map.tracks.size())) {
            break;
        }
        const double x = layout.CellX(map, segment.firstR);
        const double width = (segment.lastR - segment.firstR + 1) * kCellWidth;
        std::string element = "<rect class=\"" + outline.cls + "\" id=\"cut-" + Xml(cut.file.name) +
                              "-" + std::to_string(piece++) + "\" ";
        element += Rect(x + inset, layout.CellY(segment.track) + inset, width - 2 * inset,
                        kCellHeight - 2 * inset);
        element += rest;
        svg.Line(element);
    }
    const d88::RunReport& run = cut.run;
    const bool stopDrawn = run.stop.track < static_cast<int>(map.tracks.size()) &&
                           run.stop.r >= map.lowestR && run.stop.r <= map.highestR;
    if (cut.outcome != PlannedCut::Outcome::kWhole && stopDrawn) {
        const int x = static_cast<int>(layout.CellX(map, run.stop.r)) + 1;
        const int y = static_cast<int>(layout.CellY(run.stop.track)) + 1;
        svg.Line("<path class=\"stop\" id=\"stop-" + Xml(cut.file.name) + "\" d=\"M" +
                 std::to_string(x) + "," + std::to_string(y) +
                 " h7 l-7,7 z\" fill=\"#000000\"><title>" + Xml(CutStopText(cut)) +
                 "</title></path>");
    }
}

void DrawIdSector(Svg& svg, const DiskMap& map, const Layout& layout) {
    svg.Line("<rect class=\"id-sector\" id=\"id-sector\" " +
             Rect(layout.CellX(map, diskset::kIdentificationSector.r) + 1.5,
                  layout.CellY(diskset::kIdentificationSector.track) + 1.5, kCellWidth - 3,
                  kCellHeight - 3) +
             " fill=\"none\" stroke=\"" + kIdOutline + "\" stroke-width=\"3\"><title>" +
             Xml(common::Tr("the identification sector: {sector}, whose byte {byte} tells the "
                            "disks apart",
                            {{"sector", common::SectorName(diskset::kIdentificationSector)},
                             {"byte", diskset::kSignatureOffset}})) +
             "</title></rect>");
}

// Beside each row: what the row holds of note, its R values outside the columns, and the names
// of the cuts that cross it.
void DrawRowLabels(Svg& svg, const DiskMap& map, const Layout& layout) {
    const std::vector<std::string> labels = RowLabels(map);
    for (std::size_t track = 0; track < labels.size(); ++track) {
        if (!labels[track].empty()) {
            svg.Text(layout.rightLabelLeft,
                     static_cast<int>(layout.CellY(static_cast<int>(track))) + kCellHeight - 3,
                     "label", labels[track]);
        }
    }
}

}  // namespace

std::string DrawDiskMap(const DiskMap& map) {
    const std::vector<std::string> info = InfoLines(map);
    const Layout layout = LayOut(map, info.size());
    Svg svg;
    svg.Line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    svg.Line(R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width=")" +
             std::to_string(layout.width) + "\" height=\"" + std::to_string(layout.height) +
             "\" viewBox=\"0 0 " + std::to_string(layout.width) + " " +
             std::to_string(layout.height) +
             R"(" font-family="DejaVu Sans Mono, monospace" font-size="9">)");
    svg.Line("<title>" +
             Xml(common::Tr("{file}: image {image}, media {media}, name \"{name}\"",
                            {{"file", map.file->path},
                             {"image", map.index},
                             {"media", MediaText(map.image->mediaType)},
                             {"name", map.name}})) +
             "</title>");
    svg.Line(R"(<rect x="0" y="0" width="100%" height="100%" fill="#FFFFFF"/>)");
    svg.Line(std::string("<defs><pattern id=\"") + kHatchId +
             R"(" patternUnits="userSpaceOnUse" width="6" height="6">)" +
             R"(<path d="M0,6 L6,0" stroke="#000000" stroke-width="1" stroke-opacity="0.6"/>)" +
             "</pattern></defs>");
    DrawHeading(svg, map, info);
    DrawLegend(svg, kMargin + 24 + static_cast<int>(info.size()) * kLineHeight + 8);
    DrawColumnHeads(svg, map, layout);
    std::int64_t describedLeft = map.recordBudget;
    // Every cell gets a thin grey edge, which shows the white cells of missing sectors.
    svg.Line(std::string("<g stroke=\"") + kMissingStroke + "\" stroke-width=\"0.5\">");
    for (const MappedTrack& track : map.tracks) {
        DrawRow(svg, map, layout, track, describedLeft);
    }
    svg.Line("</g>");
    DrawIdSector(svg, map, layout);
    for (std::size_t i = 0; i < map.cuts.size(); ++i) {
        DrawCut(svg, map, layout, map.cuts[i], i);
    }
    DrawRowLabels(svg, map, layout);
    svg.Line("</svg>");
    return std::move(svg.Document());
}

int RunMap(d88::D88Image& reader, const FileReport& report, TrackWalker& walker, int askedImage,
           const std::string& svgPath, std::ostream& out, std::ostream& err) {
    const std::string path = common::DisplayPath(report.path);
    if (report.images.empty()) {
        err << common::Tr("d88info: {file}: holds no image to draw", {{"file", path}}) << '\n';
        return kCannotRead;
    }
    const int image = askedImage >= 0 ? askedImage : std::max(report.d88cut.image, 0);
    const std::string document = DrawDiskMap(MapImage(reader, report, walker, image));
    if (reader.Error()) {
        return kCannotRead;  // the caller says why; what was read may be wrong
    }
    std::size_t given = 0;
    const auto source = [&](std::uint8_t* chunk, std::size_t room, std::size_t& size,
                            std::string& /*reason*/) {
        size = std::min(room, document.size() - given);
        std::copy_n(document.data() + given, size, chunk);
        given += size;
        return true;
    };
    return WriteOutput(
               svgPath, report.path, source,
               common::Tr("the map of image {image} of {file}", {{"image", image}, {"file", path}}),
               out, err) != nullptr
               ? kDescribed
               : kCannotRead;
}

}  // namespace d88info
