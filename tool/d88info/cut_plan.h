// What d88cut will cut from a D88 file: which image it takes as disk 1, and for each of the
// thirteen files how far its run of sectors gets, read exactly as d88cut reads it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tool/d88info/report.h"
#include "tool/diskset/disk1_files.h"

namespace d88info {

// Which image the cuts come from, and why.
struct ImageChoice {
    diskset::TakenImage d88cut;  // the image d88cut stops at without a disk number
    // The image whose cuts are planned: the one asked for, else d88cut's disk 1, else the
    // first image after the one d88cut stops at whose signature says disk 1; -1 for none.
    int image = -1;
    bool asked = false;  // `image` was asked for, and is taken as disk 1 whatever it holds

    bool D88cutTakesIt() const { return d88cut.disk == 1 && d88cut.image == image; }
};

// How one cut goes.
struct PlannedCut {
    using Outcome = diskset::CutOutcome;
    diskset::Disk1File file;
    int sectors = 0;  // sectors the run spans
    d88::RunReport run;
    bool stopTrackAbsent = false;  // the run broke off at a sector of an absent track
    // When the stop sector is missing from a present track: the records of that track with the
    // same R but another ID (the first few), which a search for the sector passes over.
    std::vector<d88::RecordInfo> sameR;
    Outcome outcome = Outcome::kWhole;
    int bytesRead = 0;  // bytes of the file itself that were read, for a file that is written
    // The sectors the run found that were recorded with an error status.
    std::vector<d88::RunSector> errorSectors;
};

// Which image d88cut takes of the file of `report`, and which image the cuts are planned for:
// `askedImage` (taken as disk 1), or -1 to choose as d88cut does.
ImageChoice ChooseImage(const FileReport& report, int askedImage);

// Runs the thirteen cuts on image `image` of the file, with the calls d88cut makes.
std::vector<PlannedCut> PlanCuts(d88::D88Image& reader, int image);

// What d88cut gets of the cut: "whole", or what d88cut says of it on standard error when it stops
// ("not written: its first sector (track 142, sector C 71 H 0 R 1 N 1) is missing", ...), with
// what the track holds instead of a missing sector after it.
std::string OutcomeText(const PlannedCut& cut);

// d88info --cuts: the plan of image `askedImage` (or of the image d88cut takes, for -1) of the
// file of `report`, as a listing or as JSON. Returns the exit status.
int RunCuts(d88::D88Image& reader, const FileReport& report, int askedImage, bool json,
            std::ostream& out);

}  // namespace d88info
