// The map of --map as a model, read without its SVG: its rows and columns, the state of each
// cell, the cuts over them and the labels beside the rows. The picture drawn of it is tested in
// map_test.cpp.
#include "tool/d88info/disk_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/damaged_disk.h"
#include "tests/support/scratch.h"
#include "tool/d88info/report.h"
#include "tool/d88info/track_walk.h"

namespace {

using d88info::DiskMap;
using d88info::State;
using d88test::Image;

// The map of image `image` of the file `bytes`, and what it was made from.
class MapModelTest : public testing::Test {
  protected:
    const DiskMap& MapOf(const d88test::Bytes& bytes, int image = 0) {
        file_ = std::make_unique<d88test::ScratchFile>(bytes);
        EXPECT_TRUE(reader_.Open(file_->path().c_str()));
        report_ = d88info::DescribeFile(reader_, file_->path(), reader_.FileSize());
        walker_ = std::make_unique<d88info::TrackWalker>(reader_, report_.fileSize);
        map_ = d88info::MapImage(reader_, report_, *walker_, image);
        return map_;
    }

    State StateAt(int track, int r) const {
        const d88info::RowCells cells = d88info::CellsOf(map_.tracks.at(track), map_);
        return cells.columns.at(static_cast<std::size_t>(r - map_.lowestR)).Primary();
    }

    std::unique_ptr<d88test::ScratchFile> file_;
    d88::D88Image reader_;
    d88info::FileReport report_;
    std::unique_ptr<d88info::TrackWalker> walker_;
    DiskMap map_;
};

TEST_F(MapModelTest, CellsTakeTheMostTellingStateOfTheirRecords) {
    Image disk = d88test::CleanDisk1();
    d88test::ShortenSector(disk, 140, 3, 100);
    d88test::RemoveSector(disk, 141, 5);
    d88test::SectorOf(disk, 50, 26).status = 0xB0;
    d88test::SectorOf(disk, 20, 4).deleted = 0x10;
    const DiskMap& map = MapOf(d88test::BuildImage(disk));
    EXPECT_EQ(map.tracks.size(), 154u);
    EXPECT_EQ(map.lowestR, 1);
    EXPECT_EQ(map.highestR, 26);
    EXPECT_FALSE(map.othersDrawn);
    EXPECT_EQ(StateAt(140, 3), State::kLength);
    EXPECT_EQ(StateAt(141, 5), State::kMissing);
    EXPECT_EQ(StateAt(50, 26), State::kError);
    EXPECT_EQ(StateAt(20, 4), State::kDeleted);
    EXPECT_EQ(StateAt(0, 1), State::kGood);
}

TEST_F(MapModelTest, CutsAreThoseOfTheDiskSetAndNamedBesideTheirRows) {
    Image disk = d88test::CleanDisk1();
    d88test::RemoveSector(disk, 142, 1);  // DRIVER's first sector
    const DiskMap& map = MapOf(d88test::BuildImage(disk));
    ASSERT_TRUE(map.cutsDrawn);
    ASSERT_EQ(map.cuts.size(), 13u);
    EXPECT_EQ(map.cuts[0].outcome, d88info::PlannedCut::Outcome::kNotWritten);
    const std::vector<std::string> labels = d88info::RowLabels(map);
    EXPECT_EQ(labels.at(1), "identification sector");
    EXPECT_EQ(labels.at(142), "DRIVER: not written");
    EXPECT_EQ(d88info::Heading(map), file_->path() + ": image 0 (not written: DRIVER)");
}

TEST_F(MapModelTest, DisksTwoAndThreeGetNoCuts) {
    for (const std::uint8_t signature : {d88test::kDisk2Signature, d88test::kDisk3Signature}) {
        SCOPED_TRACE(static_cast<int>(signature));
        const DiskMap& map = MapOf(d88test::BuildImage(d88test::FormattedDisk(signature)));
        EXPECT_FALSE(map.cutsDrawn);
        EXPECT_TRUE(map.cuts.empty());
    }
}

}  // namespace
