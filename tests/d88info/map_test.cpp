// d88info --map, the built program run as a child process: the SVG picture of a disk with known
// damage, read back with an XML parser, has the expected state in each damaged cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/d88info/modes_support.h"
#include "tests/d88info/svg_document.h"
#include "tests/support/case_name.h"
#include "tests/support/crafted_files.h"

namespace {

namespace fs = std::filesystem;
using d88test::Bytes;
using d88test::Element;
using d88test::Image;
using d88test::ModesTest;
using d88test::Record;
using d88test::SvgDocument;

// Draw runs the program and fills svg_ and map_; the helpers below then look things up in map_ by
// id, class or position. They are of use only after a Draw that succeeded.
class MapTest : public ModesTest {
  protected:
    // Draws the input's map with `args` after the file name and parses it.
    void Draw(const std::vector<std::string>& args = {}) {
        // The arguments follow the file name, so Draw({"1"}) runs d88info --map=map.svg disks.d88
        // 1 and asks for image 1.
        std::vector<std::string> argv = {"--map=map.svg", kInput};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = D88Info(argv);
        // A failed ASSERT leaves Draw but not the test that called it, which goes on with whatever
        // map_ holds then.
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        svg_ = Output("map.svg");
        ASSERT_TRUE(map_.Parse(svg_)) << "not well-formed XML";
        ASSERT_EQ(map_.RootName(), "svg");
        ASSERT_EQ(map_.RootNamespace(), "http://www.w3.org/2000/svg");
    }

    // The id is made of track and R, as t5-r3 for track 5, R 3. A cell that is not there is
    // recorded as a failure, and the caller gets an empty element instead of a null to check.
    const Element& Cell(int track, int r) const {
        const Element* cell = map_.ById("t" + std::to_string(track) + "-r" + std::to_string(r));
        // It is static because the function returns a reference, which must stay valid after the
        // call.
        static const Element none;
        EXPECT_NE(cell, nullptr) << "no cell for track " << track << " R " << r;
        return cell != nullptr ? *cell : none;
    }

    // The text of the mark drawn in `cell`, or "" when it has none.
    std::string MarkIn(const Element& cell) const {
        // A mark does not say which cell it belongs to, so it is found by where it lies. The
        // fraction of the cell's position is dropped to compare whole numbers.
        const int x = static_cast<int>(std::stod(cell.Attribute("x")));
        const int y = static_cast<int>(std::stod(cell.Attribute("y")));
        for (const Element* mark : map_.WithClass("mark")) {
            const int markX = std::stoi(mark->Attribute("x"));
            const int markY = std::stoi(mark->Attribute("y"));
            // A cell is taken as 18 wide and 12 high. For one at x 100, y 40, a mark counts with x
            // from 101 to 117 and y from 41 to 52; the y of a text is its baseline, so it may rest
            // on the lower edge. If the size of the cells changes, these numbers must follow.
            if (markX > x && markX < x + 18 && markY > y && markY <= y + 12) {
                return mark->text;
            }
        }
        return "";
    }

    // The texts of the elements of class `cls`.
    std::vector<std::string> Texts(const std::string& cls) const {
        std::vector<std::string> texts;
        for (const Element* element : map_.WithClass(cls)) {
            texts.push_back(element->text);
        }
        return texts;
    }

    // The label beside the row of `track`, or "" when it has none.
    std::string LabelOf(int track) const {
        // The row's place is read from its R 1 cell, so this works only on maps that have a column
        // for R 1.
        const double top = std::stod(Cell(track, 1).Attribute("y"));
        for (const Element* label : map_.WithClass("label")) {
            const double baseline = std::stod(label->Attribute("y"));
            // Rows are 12 apart here, and both ends are left out, so a baseline on the border
            // between two rows belongs to neither.
            if (baseline > top && baseline < top + 12) {
                return label->text;
            }
        }
        return "";
    }

    // The picture's width and height, as its root says them.
    std::pair<int, int> Size() const {
        // The root is the first element in the list, before everything inside it.
        const Element& root = map_.All().front();
        return {std::stoi(root.Attribute("width")), std::stoi(root.Attribute("height"))};
    }

    // The root's own <title>: the first title element of the document.
    std::string DocumentTitle() const {
        for (const Element& element : map_.All()) {
            if (element.name == "title") {
                return element.text;
            }
        }
        return "";
    }

    // The raw bytes are kept beside the parsed document for the tests that limit the size of the
    // picture. A test that draws a second time puts a fresh SvgDocument into map_ first.
    Bytes svg_;
    SvgDocument map_;
};

// Disk 1 with one sector of each kind of damage, besides those of ShortAndMissingInData.
Image DamagedDisk() {
    Image disk = d88test::ShortAndMissingInData();    // 140 R 3 short, 141 R 5 missing
    // N 1 means 256 bytes, so 300 is 44 too many.
    d88test::SectorOf(disk, 10, 2).data.resize(300);  // long
    d88test::SectorOf(disk, 50, 26).status = 0xB0;    // data CRC error
    d88test::SectorOf(disk, 20, 4).deleted = 0x10;    // deleted data
    d88test::SectorOf(disk, 20, 4).status = 0x10;     // normal end, deleted data: no error
    // The argument refers into the very vector that grows, which push_back allows.
    disk.tracks[30].push_back(d88test::SectorOf(disk, 30, 7));  // the same ID twice
    disk.tracks.erase(60);
    // A track's number is 2 * C + H, so C 36 H 0 belongs to track 72, while track 70 is C 35 H 0.
    d88test::SectorOf(disk, 70, 9).c = 36;   // track 72's ID on track 70
    d88test::SectorOf(disk, 71, 3).h = 0;    // track 70's ID on track 71
    d88test::SectorOf(disk, 80, 5).n = 200;  // no sector size: a header that looks damaged
    d88test::SectorOf(disk, 80, 5).status = 0xFF;
    return disk;
}

TEST_F(MapTest, DamagedCellsHaveTheirState) {
    WriteInput(d88test::BuildImage(DamagedDisk()));
    Draw();
    struct Expected {
        int track, r;
        // The list is compared whole and in order. The second class is the cell's state, and the
        // colour check further down uses it as its key.
        std::vector<std::string> classes;
        std::string mark;  // drawn in the cell, so that its state does not rest on colour alone
        std::string tooltip;
    };
    const Expected cells[] = {
        {5,
         5,
         {"cell", "good"},
         "",
         "track 5 (C 2 H 1), R 5: C 2 H 1 R 5 N 1, 256 bytes, status 0x00 (normal end), double "
         "density"},
        {140,
         3,
         {"cell", "short"},
         "<",
         "track 140 (C 70 H 0), R 3: C 70 H 0 R 3 N 1, 100 bytes (N 1 means 256), status 0x00 "
         "(normal end), double density"},
        {141, 5, {"cell", "missing"}, "", "track 141 (C 70 H 1), R 5: no such sector"},
        {10,
         2,
         {"cell", "long"},
         ">",
         "track 10 (C 5 H 0), R 2: C 5 H 0 R 2 N 1, 300 bytes (N 1 means 256), status 0x00 (normal "
         "end), double density"},
        {50,
         26,
         {"cell", "error"},
         "!",
         "track 50 (C 25 H 0), R 26: C 25 H 0 R 26 N 1, 256 bytes, status 0xB0 (data CRC error), "
         "double density"},
        {20,
         4,
         {"cell", "deleted"},
         "d",
         "track 20 (C 10 H 0), R 4: C 10 H 0 R 4 N 1, 256 bytes, status 0x10 (normal end, deleted "
         "data), double density, deleted data"},
        {30,
         7,
         {"cell", "duplicate"},
         "2",
         "track 30 (C 15 H 0), R 7: C 15 H 0 R 7 N 1, 256 bytes, status 0x00 (normal end), double "
         "density, its ID stored more than once in the track; C 15 H 0 R 7 N 1, 256 bytes, status "
         "0x00 (normal end), double density, its ID stored more than once in the track"},
        {60, 1, {"cell", "missing", "absent"}, "", "track 60 (C 30 H 0), R 1: the track is absent"},
        {70,
         9,
         {"cell", "foreign"},
         "f",
         "track 70 (C 35 H 0), R 9: C 36 H 0 R 9 N 1, 256 bytes, status 0x00 (normal end), double "
         "density, foreign: its C or H is not its track's"},
        {71,
         3,
         {"cell", "foreign"},
         "f",
         "track 71 (C 35 H 1), R 3: C 35 H 0 R 3 N 1, 256 bytes, status 0x00 (normal end), double "
         "density, foreign: its C or H is not its track's"},
        // Its status byte says nothing: it is not drawn as an error.
        {80,
         5,
         {"cell", "damaged"},
         "?",
         "track 80 (C 40 H 0), R 5: a record header that looks damaged (C 40 H 0 R 5 N 200, 256 "
         "bytes): see the notes"},
    };
    for (const Expected& expected : cells) {
        SCOPED_TRACE("track " + std::to_string(expected.track) + " R " +
                     std::to_string(expected.r));
        const Element& cell = Cell(expected.track, expected.r);
        EXPECT_EQ(cell.name, "rect");
        EXPECT_EQ(cell.Classes(), expected.classes);
        EXPECT_EQ(MarkIn(cell), expected.mark);
        EXPECT_EQ(cell.title, expected.tooltip);
    }
    // A cell's colour and mark go by its state: the damaged ones differ from the good ones and
    // from each other.
    std::map<std::string, std::string> fills;
    for (const Expected& expected : cells) {
        // Two states occur twice in the table, missing and foreign, and the later cell's colour
        // replaces the earlier one's. The cell of the absent track 60 thus stands for missing.
        fills[expected.classes[1]] = Cell(expected.track, expected.r).Attribute("fill");
    }
    // Short and long share one colour and are told apart by their marks, < and >. With long taken
    // out, the nine states of the table leave eight that must all differ in colour.
    EXPECT_EQ(fills["short"], fills["long"]);
    fills.erase("long");
    std::set<std::string> distinct;
    for (const auto& [state, fill] : fills) {
        distinct.insert(fill);
    }
    EXPECT_EQ(distinct.size(), 8u);
    // The neighbour of the long sector on track 10 keeps the colour of a good one, so damage does
    // not spread along the row.
    EXPECT_EQ(Cell(10, 3).Attribute("fill"), fills["good"]);

    // Rows for tracks 0 to 153, columns for R 1 to 26, and no column of other R.
    EXPECT_EQ(map_.WithClass("cell").size(), 154u * 26u);
    // The 4004 cells counted above include 26 for track 60, so an absent track still has its row.
    EXPECT_TRUE(map_.WithClass("other").empty());
    // The ids just outside the grid are looked up too: a right total alone would not show a grid
    // that is shifted by a row or a column.
    EXPECT_EQ(map_.ById("t154-r1"), nullptr);
    EXPECT_EQ(map_.ById("t0-r0"), nullptr);
    EXPECT_EQ(map_.ById("t0-r27"), nullptr);
}

TEST_F(MapTest, AHeaderThatLooksDamagedIsDrawnAsSuchAndNothingThatItsLengthLeadsTo) {
    // Track 90 holds R 1 to R 3, then a header of all 0xFF bytes, whose length of 65535 takes
    // the walk over the next tracks: what the walk reads after it is none of the track's.
    Image disk = d88test::FormattedDisk(d88test::kDisk1Signature);
    Record garbage;
    garbage.c = garbage.h = garbage.r = garbage.n = 0xFF;
    garbage.sectorCount = 0xFFFF;
    garbage.density = garbage.deleted = garbage.status = 0xFF;
    garbage.dataLength = 0xFFFF;
    std::vector<Record>& track = disk.tracks[90];
    // The header goes in before R 4, so the records of R 4 to R 26 are still in the file but come
    // after it, where the walk no longer finds them.
    track.insert(track.begin() + 3, garbage);
    WriteInput(d88test::BuildImage(disk));
    Draw();
    EXPECT_EQ(Cell(90, 3).Classes(), (std::vector<std::string>{"cell", "good"}));
    // The first, a middle and the last of the sectors behind the bad header must count as missing,
    // even though their records exist.
    for (const int r : {4, 12, 26}) {
        EXPECT_EQ(Cell(90, r).Classes(), (std::vector<std::string>{"cell", "missing"})) << r;
    }
    // The header's R is 255, outside the columns 1 to 26, so it is drawn in the row's cell for
    // other R.
    const Element* other = map_.ById("t90-other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Classes(), (std::vector<std::string>{"other", "damaged"}));
    EXPECT_NE(other->title.find("a record header that looks damaged"), std::string::npos)
        << other->title;
    EXPECT_TRUE(map_.WithClass("error").empty()) << "its status byte is no status";
}

TEST_F(MapTest, CutsAndTheIdentificationSectorAreOutlinedAndLabelled) {
    WriteInput(d88test::BuildImage(DamagedDisk()));
    Draw();
    const Element* id = map_.ById("id-sector");
    ASSERT_NE(id, nullptr);
    // The identification sector is at track 1, R 1. Its outline is a separate element, so it is
    // matched to the cell by position: it starts inside the left edge, by less than 3.
    const double cellX = std::stod(Cell(1, 1).Attribute("x"));
    const double idX = std::stod(id->Attribute("x"));
    EXPECT_GT(idX, cellX) << "the outline lies inside the cell of track 1, R 1";
    EXPECT_LT(idX, cellX + 3);
    // DATA runs over three rows: track 139 R 6 to 26, track 140, track 141 R 1 to 12.
    const Element* data = map_.ById("cut-DATA-0");
    // The id of an outline is cut, the file's name and the number of the piece, counted from 0.
    // Three rows give DATA-0 to DATA-2, and DATA-3 must not exist.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->title.rfind("DATA: 14686 bytes from track 139, sector C 69 H 1 R 6 N 1", 0), 0u)
        << data->title;
    // The 5819 bytes add up from the damage: 21 sectors of track 139 less the 169 bytes before the
    // start of DATA give 5207, R 1 and R 2 of track 140 give 512 more, and the short R 3 gives its
    // 100.
    EXPECT_NE(data->title.find("d88cut gets: only 5819 of 14686 bytes could be read"),
              std::string::npos)
        << data->title;
    EXPECT_NE(map_.ById("cut-DATA-2"), nullptr);
    EXPECT_EQ(map_.ById("cut-DATA-3"), nullptr);
    // DRIVER crosses 10 rows, DATA 3, MUS00, MUS03 and MUS10 2 each, the others 1 each.
    EXPECT_EQ(map_.WithClass("cut").size(), 27u) << "the thirteen cuts, a piece per row";
    const Element* stop = map_.ById("stop-DATA");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->title.rfind("DATA stops here: only 5819 of 14686 bytes could be read", 0), 0u)
        << stop->title;
    // The disk has damage of many other kinds, but DATA is the one file that it breaks off, so
    // there is one stop mark.
    EXPECT_EQ(map_.WithClass("stop").size(), 1u);

    const std::vector<std::string> labels = Texts("label");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "identification sector"), labels.end());
    // Of the three rows of DATA, two carry the plain name and the one where it stops says so. The
    // match is on the whole label, so the plain count does not take in the broken-off one.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "DATA"), 2);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "DATA: broken off"), 1);
    // Files that share a row share its label, their names joined in the order of the cuts.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "MUS00, MUS01, MUS02, MUS03"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "absent track"), labels.end());
}

TEST_F(MapTest, TitleAndLegendSayWhatThePictureShows) {
    WriteInput(d88test::BuildImage(DamagedDisk()));
    Draw();
    EXPECT_EQ(DocumentTitle(), "disks.d88: image 0, media 0x20 2HD, name \"D88CUT SAMPLE\"");
    std::vector<std::string> info;
    for (const Element* line : map_.WithClass("info")) {
        info.push_back(line->text);
    }
    // The lines are indexed next, so a list that is too short has to end the test here.
    ASSERT_GE(info.size(), 3u);
    // There are 153 tracks and not 154 because DamagedDisk takes out track 60.
    EXPECT_EQ(info[0], "media 0x20 2HD, name \"D88CUT SAMPLE\", 153 tracks present");
    EXPECT_EQ(info[1], "its signature says disk 1; d88cut takes it as disk 1");
    // The eight states, three outlines and the stop mark.
    std::size_t legendTexts = 0;
    for (const Element* legend : map_.WithClass("legend")) {
        // The colour samples of the legend have the same class as its words, so only text elements
        // are counted: 8 + 3 + 1 = 12.
        legendTexts += legend->name == "text" ? 1 : 0;
    }
    EXPECT_EQ(legendTexts, 12u);
    const std::vector<std::string> legend = Texts("legend");
    for (const char* entry :
         {"foreign: its C or H is another track's", "a file not written (hatched; labelled so)",
          "a record header that looks damaged (see the notes)"}) {
        EXPECT_NE(std::find(legend.begin(), legend.end(), entry), legend.end()) << entry;
    }
}

// Files that d88cut would not write, or write broken off, are named in the heading; a file not
// written is hatched over, in an outline of its own, and its rows say so in words.
struct NotWholeCase {
    const char* what;
    // Changes a disk 1 before it is built into an image; the fields below say what the map must
    // then show.
    std::function<void(Image&)> damage;
    std::string heading;
    std::set<std::string> notWritten;
    // A file belongs in one of the two collections at most. One that is in neither is expected to
    // be drawn as whole.
    std::map<std::string, int> brokenOff;  // and the track where each one stops

    friend std::ostream& operator<<(std::ostream& os, const NotWholeCase& c) {
        return os << c.what;
    }
};

// MapTest already is a gtest fixture, so just the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class NotWholeTest : public MapTest, public testing::WithParamInterface<NotWholeCase> {};

TEST_P(NotWholeTest, HeadingNamesThemAndTheirRowsSaySo) {
    WriteInput(d88test::BuildImage(d88test::With(GetParam().damage)));
    Draw();
    EXPECT_EQ(Texts("heading"), std::vector<std::string>{GetParam().heading});
    const std::vector<std::string> labels = Texts("label");
    // One label can name several files, so labels are searched for a part of their text instead of
    // being compared whole. Each label counts once, however often the part is in it.
    const auto labelsWith = [&labels](const std::string& part) {
        return std::count_if(labels.begin(), labels.end(), [&part](const std::string& label) {
            return label.find(part) != std::string::npos;
        });
    };
    std::map<std::string, int> pieces;  // of each cut's outline, one a row
    for (const Element* piece : map_.WithClass("cut")) {
        const std::string id = piece->Attribute("id");
        // For cut-DATA-0 the last hyphen is at 8, so 8 - 4 = 4 characters from position 4 on give
        // DATA.
        const std::string name = id.substr(4, id.rfind('-') - 4);
        SCOPED_TRACE(id);
        ++pieces[name];
        const bool notWritten = GetParam().notWritten.count(name) != 0;
        const bool brokenOff = GetParam().brokenOff.count(name) != 0;
        // The three classes exclude each other: each piece has exactly the one that the case gives
        // for its file, and all pieces of a file have the same.
        EXPECT_EQ(piece->HasClass("not-written"), notWritten);
        EXPECT_EQ(piece->HasClass("broken-off"), brokenOff);
        EXPECT_EQ(piece->HasClass("whole"), !notWritten && !brokenOff);
        const std::string fill = piece->Attribute("fill");
        // A file that is written has a black outline without a fill, so the colours of the sectors
        // under it stay visible. The checks after this block are for hatched pieces only.
        if (!notWritten) {
            EXPECT_EQ(fill, "none");
            EXPECT_EQ(piece->Attribute("stroke"), "#000000");
            continue;
        }
        EXPECT_NE(piece->Attribute("stroke"), "#000000");
        ASSERT_EQ(fill.rfind("url(#", 0), 0u) << fill;
        // The fill has the form url(#name). Five characters go at the front and the bracket at the
        // end, six in all, and what remains is the id of the pattern, which must be in the same
        // document.
        const Element* hatch = map_.ById(fill.substr(5, fill.size() - 6));
        ASSERT_NE(hatch, nullptr) << fill;
        EXPECT_EQ(hatch->name, "pattern");
    }
    // All thirteen files are outlined, also those that would not be written.
    EXPECT_EQ(pieces.size(), 13u);
    int rowsNotWritten = 0;
    for (const std::string& name : GetParam().notWritten) {
        // Each row of a file that is not written says so, not just its first. DRIVER has 10 rows
        // and MUS00 has 2, so the case with both expects 12 such labels.
        EXPECT_EQ(labelsWith(name + ": not written"), pieces[name]) << name;
        rowsNotWritten += pieces[name];
    }
    // The total over all names must be the same sum, which shows that no other file is labelled as
    // not written.
    EXPECT_EQ(labelsWith(": not written"), rowsNotWritten);
    for (const auto& [name, track] : GetParam().brokenOff) {
        // Broken off is said once for a file, on the row of the track where it stops, and its
        // other rows carry the plain name.
        EXPECT_EQ(labelsWith(name + ": broken off"), 1) << name;
        EXPECT_NE(LabelOf(track).find(name + ": broken off"), std::string::npos) << LabelOf(track);
    }
    // count_if gives a signed number, so the size is cast to compare like with like.
    EXPECT_EQ(labelsWith(": broken off"), static_cast<std::ptrdiff_t>(GetParam().brokenOff.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotWholeTest,
    testing::Values(NotWholeCase{"every file whole, one sector recorded with an error",
                                 [](Image& disk) { d88test::SectorOf(disk, 50, 26).status = 0xB0; },
                                 "disks.d88: image 0",
                                 {},
                                 {}},
                    NotWholeCase{"DRIVER's first sector missing",
                                 [](Image& disk) { d88test::RemoveSector(disk, 142, 1); },
                                 "disks.d88: image 0 (not written: DRIVER)",
                                 {"DRIVER"},
                                 {}},
                    NotWholeCase{"a sector inside DATA short",
                                 [](Image& disk) { d88test::ShortenSector(disk, 140, 3, 100); },
                                 "disks.d88: image 0 (broken off: DATA)",
                                 {},
                                 {{"DATA", 140}}},
                    NotWholeCase{
                        "two files not written and one broken off",
                        [](Image& disk) {
                            d88test::RemoveSector(disk, 142, 1);
                            d88test::ShortenSector(disk, 49, 11, 10);  // MUS00's first
                            d88test::RemoveSector(disk, 140, 3);
                        },
                        "disks.d88: image 0 (not written: DRIVER and MUS00; broken off: DATA)",
                        {"DRIVER", "MUS00"},
                        {{"DATA", 140}}}),
    d88test::CaseName<NotWholeCase>);

// The columns are the R values of the regular tracks; a row's records of other R are gathered in
// one cell after them, whose tooltip and label say which R they are.
struct OtherRCase {
    const char* what;
    Image disk;
    int lowestR, highestR;  // of the columns
    // What one row's cell of other R must look like. Its label must match whole, its tooltip only
    // at the start.
    struct Other {
        int track;
        std::vector<std::string> classes;
        std::string label;
        std::string tooltip;  // its start
    };
    // This counts all such rows, while the list after it may describe just some of them, as when
    // 77 rows have one.
    std::size_t otherCells;     // rows that have a cell of other R
    std::vector<Other> others;  // some of them

    friend std::ostream& operator<<(std::ostream& os, const OtherRCase& c) { return os << c.what; }
};

// The record has 256 bytes of data and leaves n at its default, which the tooltips show as N 1, so
// length and N agree and the sector counts as good unless a status says otherwise.
Record Id(int c, int h, int r, std::uint8_t status = 0x00) {
    Record record;
    record.c = static_cast<std::uint8_t>(c);
    record.h = static_cast<std::uint8_t>(h);
    record.r = static_cast<std::uint8_t>(r);
    record.status = status;
    record.data.assign(256, 0xE5);
    return record;
}

// Disk 1 with a record of sector R 255 added to track 10.
Image OneStrayId() {
    // C 5 H 0 is track 10's own ID, so the record is odd in its R only and is not drawn as
    // foreign.
    return d88test::With([](Image& disk) { disk.tracks[10].push_back(Id(5, 0, 255)); });
}

// A disk 2 whose tracks 2 to 9 hold R 1 to 8 and track 0 R 1 to 16, and track 5 one more of
// R 200.
Image TwoFormats() {
    Image disk = d88test::IdentificationOnlyDisk(d88test::kDisk2Signature);
    for (int track = 0; track < 10; ++track) {
        // Track 1 is given nothing here and keeps what IdentificationOnlyDisk put there.
        const int sectors = track == 0 ? 16 : track == 1 ? 0 : 8;
        for (int r = 1; r <= sectors; ++r) {
            disk.tracks[track].push_back(Id(track / 2, track % 2, r));
        }
    }
    // R 200 is held by one track alone, so it must not stretch the columns, which run to 16
    // because of track 0.
    disk.tracks[5].push_back(Id(2, 1, 200));
    return disk;
}

class OtherRTest : public MapTest, public testing::WithParamInterface<OtherRCase> {};

TEST_P(OtherRTest, ColumnsAreTheRegularRAndARowsOtherRAreOneCell) {
    const OtherRCase& c = GetParam();
    WriteInput(d88test::BuildImage(c.disk));
    Draw();
    const std::string& lowest = std::to_string(c.lowestR);
    const std::string& highest = std::to_string(c.highestR);
    // Track 0 stands for all rows here. The columns at both ends must exist and their outer
    // neighbours must not, which fixes the range exactly.
    EXPECT_NE(map_.ById("t0-r" + lowest), nullptr);
    EXPECT_NE(map_.ById("t0-r" + highest), nullptr);
    EXPECT_EQ(map_.ById("t0-r" + std::to_string(c.lowestR - 1)), nullptr);
    EXPECT_EQ(map_.ById("t0-r" + std::to_string(c.highestR + 1)), nullptr);
    // The number of rows differs from disk to disk, but each row has a cell for each column, so
    // the total must divide by the number of columns without a rest.
    EXPECT_EQ(map_.WithClass("cell").size() % static_cast<std::size_t>(c.highestR - c.lowestR + 1),
              0u);
    const std::vector<std::string> labels = Texts("label");
    EXPECT_EQ(map_.WithClass("other").size(), c.otherCells);
    for (const OtherRCase::Other& other : c.others) {
        SCOPED_TRACE("track " + std::to_string(other.track));
        const Element* cell = map_.ById("t" + std::to_string(other.track) + "-other");
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Classes(), other.classes);
        EXPECT_EQ(cell->title.rfind(other.tooltip, 0), 0u) << cell->title;
        EXPECT_NE(std::find(labels.begin(), labels.end(), other.label), labels.end());
        // The cell of other R stands to the right of the last regular column.
        EXPECT_GT(std::stod(cell->Attribute("x")),
                  std::stod(Cell(other.track, c.highestR).Attribute("x")));
    }
    const std::vector<std::string> heads = Texts("column");
    // The column's heading appears once when some row needs it, and not at all otherwise.
    EXPECT_EQ(std::count(heads.begin(), heads.end(), "other"), c.otherCells == 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, OtherRTest,
    testing::Values(
        OtherRCase{"one stray R 255",
                   OneStrayId(),
                   1,
                   26,
                   1,
                   {{10,
                     {"other", "good"},
                     "other: R 255",
                     "track 10 (C 5 H 0), R outside the columns (R 255): C 5 H 0 R 255 N 1, 256 "
                     "bytes, status 0x00 (normal end), double density"}}},
        OtherRCase{"stray IDs of many R on one track, one recorded with an error",
                   d88test::With([](Image& disk) {
                       for (const int r : {0, 30, 31, 32, 100, 200, 255}) {
                           disk.tracks[12].push_back(Id(6, 0, r));
                       }
                       disk.tracks[12].push_back(Id(6, 0, 250, 0xB0));
                   }),
                   1,
                   26,
                   1,
                   {{12,
                     {"other", "error"},
                     "other: R 0, 30 to 32, 100, 200 and 2 more",
                     "track 12 (C 6 H 0), R outside the columns (R 0, 30 to 32, 100, 200, 250 "
                     "and 255): C 6 H 0 R 0 N 1, 256 bytes"}}},
        OtherRCase{"an R that most tracks hold",
                   d88test::With([](Image& disk) {
                       for (auto& [track, records] : disk.tracks) {
                           if (track != 0) {  // which is regular, R 1 to 26
                               records.push_back(Id(track / 2, track % 2, 40));
                           }
                       }
                   }),
                   1,
                   40,
                   0,
                   {}},
        OtherRCase{"an R that half the tracks hold",
                   d88test::With([](Image& disk) {
                       for (auto& [track, records] : disk.tracks) {
                           if (track % 2 == 0) {
                               records.push_back(Id(track / 2, track % 2, 40));
                           }
                       }
                   }),
                   1,
                   26,
                   77,
                   {{0, {"other", "good"}, "other: R 40", "track 0 (C 0 H 0), R outside"}}},
        OtherRCase{"no track without a gap in its R",
                   d88test::With([](Image& disk) {
                       for (auto& [track, records] : disk.tracks) {
                           records.erase(records.begin() + 12);  // R 13
                       }
                       disk.tracks[20].push_back(Id(10, 0, 255));
                   }),
                   1,
                   26,
                   1,
                   {{20, {"other", "good"}, "other: R 255", "track 20 (C 10 H 0), R outside"}}},
        OtherRCase{"tracks of two formats",
                   TwoFormats(),
                   1,
                   16,
                   1,
                   {{5, {"other", "good"}, "other: R 200", "track 5 (C 2 H 1), R outside"}}}),
    d88test::CaseName<OtherRCase>);

// The stray ID of OneStrayId widens the map by its one column, and no more.
TEST_F(MapTest, OneStrayIdAddsOneColumn) {
    // The clean disk is drawn first to measure its picture. Both runs write map.svg, so the sizes
    // have to be taken before the second one.
    WriteInput(d88test::BuildImage(d88test::CleanDisk1()));
    Draw();
    const auto [cleanWidth, cleanHeight] = Size();
    const std::size_t cleanBytes = svg_.size();
    WriteInput(d88test::BuildImage(OneStrayId()));
    // The second picture is parsed into an empty document, so nothing of the first can be counted
    // with it.
    map_ = SvgDocument();
    Draw();
    const auto [width, height] = Size();
    EXPECT_GT(width, cleanWidth);
    // Two cells are 36 wide. Columns up to R 255 would widen the map by far more.
    EXPECT_LE(width, cleanWidth + 2 * 18) << "two cells' width at most";
    EXPECT_EQ(height, cleanHeight);
    // With 154 rows, 1024 bytes are fewer than 7 a row, so there is no room for an extra cell in
    // each row; only the row that has the stray record may get one.
    EXPECT_LT(svg_.size(), cleanBytes + 1024);
}

TEST_F(MapTest, NamesAreEscapedAndMadeValidUtf8) {
    Image disk = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    disk.name = "<&\"'>\x81";  // a Shift_JIS lead byte without its second byte
    std::string input = kInput;
#ifndef _WIN32
    input = "bad\xFF&<.d88";  // a name that is no UTF-8
#endif
    WriteInput(d88test::BuildImage(disk), input);
    const auto result = D88Info({"--map=map.svg", input});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_TRUE(map_.Parse(Output("map.svg")));
    const std::string shownInput = input == kInput ? input : "bad\\xFF&<.d88";
    EXPECT_EQ(DocumentTitle(), shownInput + ": image 0, media 0x20 2HD, name \"<&\\\"'>\\x81\"");
}

// Every track of these 1 MiB files leads into one run of 65,535 records: it is drawn once, and
// the other rows say where their records are, as the listing does.
struct SharedRunCase {
    const char* what;
    // Where in the run each track starts: all at its first record, or each one record further on
    // than the track before.
    d88test::RunStarts starts;
    std::string track5;  // the title of track 5's band

    friend std::ostream& operator<<(std::ostream& os, const SharedRunCase& c) {
        return os << c.what;
    }
};

class SharedRunTest : public MapTest, public testing::WithParamInterface<SharedRunCase> {};

TEST_P(SharedRunTest, TracksThatStartAtRecordsDrawnAboveReferToThem) {
    WriteInput(d88test::OneRunFile(GetParam().starts));
    Draw();
    // A D88 header has places for 164 tracks, and (688 - 32) / 4 = 164. Track 0 is drawn, and the
    // other 163 rows refer to it.
    EXPECT_EQ(map_.WithClass("same-records").size(), 163u);
    const Element* track5 = map_.ById("t5");
    ASSERT_NE(track5, nullptr);
    EXPECT_EQ(track5->title, GetParam().track5);
    // Drawing the run anew for every track would mean 164 * 65,535 records, more than ten million,
    // so this limit holds only if each is drawn once at most.
    EXPECT_LT(svg_.size(), std::size_t{1} << 20);
}

// In the staggered case track 5 starts at record 5 counted from 0, which is the 6th. Its run is as
// long as track 0's but starts later, so it also ends later, and the title has to say that too.
INSTANTIATE_TEST_SUITE_P(
    Runs, SharedRunTest,
    testing::Values(SharedRunCase{"every track at the first record", d88test::RunStarts::kSame,
                                  "track 5 (C 2 H 1): the same records as track 0"},
                    SharedRunCase{"track t at record t", d88test::RunStarts::kStaggered,
                                  "track 5 (C 2 H 1): the records of track 0 from the 6th on, "
                                  "and on past the last one listed there"}),
    d88test::CaseName<SharedRunCase>);

TEST_F(MapTest, HostileTrackIsDrawnOnlyInPartAndSaysSo) {
    Image disk = d88test::IdentificationOnlyDisk(d88test::kDisk2Signature);
    for (int i = 0; i < 5000; ++i) {
        Record record;
        // R is the low byte of i and C the part above it, so i = 259 gives C 1 R 3. No ID occurs
        // twice, although each R comes back every 256 records.
        record.r = static_cast<std::uint8_t>(i);
        record.c = static_cast<std::uint8_t>(i >> 8);
        record.sectorCount = 0xFFFF;
        disk.tracks[7].push_back(record);
    }
    WriteInput(d88test::BuildImage(disk));
    Draw();
    bool said = false;
    // The line is searched for among all the info lines, because its place among them is not fixed
    // here. rfind with position 0 compares just the start of the text.
    for (const Element* line : map_.WithClass("info")) {
        said = said || line->text.rfind(
                           "track 7 is drawn only in part: at most 1024 records of a "
                           "track and ",
                           0) == 0;
    }
    EXPECT_TRUE(said);
    // 8 rows (tracks 0 to 7) of 256 columns (R 0 to 255); no cuts on disk 2.
    EXPECT_EQ(map_.WithClass("cell").size(), 8u * 256u);
    EXPECT_TRUE(map_.WithClass("cut").empty());
    const Element& cell = Cell(7, 3);
    // At most 1024 records are drawn, four rounds of 256, so R 3 has four records, with C 0 to C
    // 3. They count as short, not as duplicates, because a duplicate needs the same whole ID.
    EXPECT_TRUE(cell.HasClass("short"));
    EXPECT_FALSE(cell.HasClass("duplicate")) << "C 0, 1, 2 and 3: four IDs of R 3";
    // Three of the four records are described in full and the last one is only counted, which
    // keeps the tooltips of such a track small.
    EXPECT_NE(cell.title.find("; and 1 more record of R 3"), std::string::npos) << cell.title;
    EXPECT_LT(svg_.size(), std::size_t{2} << 20);
}

TEST_F(MapTest, ChainIsDrawnAtTheImageD88cutStopsAtOrTheOneAskedFor) {
    // The disk 3 comes first, and d88cut stops at it. Without an image number the map must
    // therefore show image 0 and not the disk 1 behind it.
    WriteInput(d88test::BuildFile(
        {d88test::IdentificationOnlyDisk(d88test::kDisk3Signature), d88test::CleanDisk1()}));
    Draw();
    EXPECT_EQ(DocumentTitle().rfind("disks.d88: image 0,", 0), 0u) << DocumentTitle();
    EXPECT_TRUE(map_.WithClass("cut").empty());
    EXPECT_EQ(map_.WithClass("cell").size(), 2u) << "tracks 0 and 1, R 1";

    std::vector<std::string> info;
    for (const Element* line : map_.WithClass("info")) {
        info.push_back(line->text);
    }
    ASSERT_GE(info.size(), 3u);
    EXPECT_EQ(info[1], "its signature says disk 3; d88cut takes it as disk 3");
    EXPECT_EQ(info[2], "no cuts are drawn: they are cut from disk 1 only");

    map_ = SvgDocument();
    // Asking for image 1 draws it with all its cuts, though d88cut would not get that far, and the
    // info line says so.
    Draw({"1"});
    EXPECT_EQ(DocumentTitle().rfind("disks.d88: image 1,", 0), 0u) << DocumentTitle();
    // The list is a temporary, but the element it points to belongs to map_, so the pointer stays
    // good. at() throws if there is no second line.
    const Element* line = map_.WithClass("info").at(1);
    EXPECT_EQ(line->text, "its signature says disk 1; d88cut stops at image 0 (disk 3) before it");
    EXPECT_EQ(map_.WithClass("cut").size(), 27u);
    EXPECT_TRUE(map_.WithClass("stop").empty());
}

TEST_F(MapTest, FileWithoutAnImageHasNoMap) {
    // A file of 100 bytes is too short for even the 688-byte header.
    WriteInput(Bytes(100, 0xE5));
    const auto result = D88Info({"--map=map.svg", kInput});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, d88test::Lines({"d88info: disks.d88: holds no image to draw"}));
    // The failed run must not leave an empty or half-written picture behind.
    EXPECT_FALSE(fs::exists(dir_ / "map.svg"));
}

TEST_F(MapTest, NeverWritesOverTheInput) {
    const Bytes input = d88test::BuildImage(d88test::CleanDisk1());
    WriteInput(input);
    // The same file is spelled in another way, so comparing the two names as text would not be
    // enough.
    const auto result = D88Info({"--map=./disks.d88", kInput});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              d88test::Lines({"d88info: ./disks.d88: not written: that is the input file"}));
    EXPECT_EQ(Output(kInput), input);
}

}  // namespace
