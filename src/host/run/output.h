// What consumes a run: a file made of its frames or its sound, a picture of the
// machine's work, the window. The runner drives every output the same way, in order:
//
//   prepare  before the machine exists: make the files through host::OutputFile, so that
//            a path that cannot be written fails before the run; open the window
//   compose  every displayed frame, before any output takes it: draw over the picture
//            that every picture output and the window show (the raster bars)
//   frame    every displayed frame, with its number
//   sound    every block of the machine's sound, as it comes
//   poll     every frame the adapter finishes, displayed or not: the host's own events
//   finish   the run is over: write what remains
//   commit   put the files in place; or discard them, leaving every file as it was
//
// An output that fails says why in one line; the runner then stops handing it anything,
// asks the program to shut down, and at the end discards the files of every output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/run/stats.h"
#include "pc/pc.h"

namespace host {

class RunControl;
struct RunSetup;
struct FrameStudy;

// What an output knows of the run it is prepared for.
struct RunContext {
    const RunSetup& setup;
    pc::TimingFacts timing; // the adapter's, as its crystal gives them
};

// What an output takes of the run, asked once after prepare: the picture (the frame with
// what was composed over it), the study of every frame (the bus read back, which costs
// the machine its trace), the sound, and pacing against the host's clock.
struct Needs {
    bool picture = false;
    bool study = false;
    bool sound = false;
    bool pacing = false;
    bool rasterBars = false; // draws the raster bars over the picture (composes with the study)
};

// One displayed frame, as every output is handed it.
struct Displayed {
    uint64_t index;           // among the displayed frames, from 0
    const pc::Frame& frame;   // the adapter's own: the frame hashes are taken of it
    const pc::Frame& picture; // with what was composed over it: what is shown and recorded
    const FrameStudy* study;  // the frame's bus read back; null unless an output needs it (and
                              // for the frame in which one came to need it)
    bool last;                // the run's frame limit is reached with it
    const pc::Pc& machine;    // as the frame left it (its planes)
};

// How the run ended, as an output's finish sees it.
struct Ending {
    bool complete;      // the program ended by itself and nothing failed: write the rest
    uint64_t displayed; // the frames the run displayed
};

class Output {
  public:
    virtual ~Output() = default;

    virtual bool prepare(const RunContext& run, std::string* error) = 0;
    // After a failed prepare: the host has no such thing (no display for a window), and
    // the run may go on without it, headless.
    virtual bool unavailable() const { return false; }
    virtual Needs needs() const = 0;

    virtual void compose(const Displayed& frame, pc::Frame& picture) {
        (void)frame;
        (void)picture;
    }
    virtual bool frame(const Displayed& frame, std::string* error) = 0;
    virtual bool sound(const pc::AudioBlock& block, std::string* error) {
        (void)block;
        (void)error;
        return true;
    }
    virtual void poll(RunControl& control) { (void)control; }
    // A host key turns the raster bars on or off during the run: true when this output
    // draws them (its needs then say so).
    virtual bool showRasterBars(bool shown) {
        (void)shown;
        return false;
    }

    virtual bool finish(const Ending& ending, std::string* error) = 0;
    virtual bool commit(std::string* error) = 0;
    virtual void discard() = 0;
    // What it adds to the run's figures: its own counts, and lines of its own.
    virtual void addStats(Stats& stats) const { (void)stats; }
};

// An output as the command line asks for it: the values of its options, checked once
// they are all read, and made into a fresh Output for every run.
class OutputRequest {
  public:
    virtual ~OutputRequest() = default;
    virtual const char* name() const = 0; // "screenshot", "window"
    // Null when its options name no output after all (a shape without a file).
    virtual std::unique_ptr<Output> make(const RunSetup& setup) const = 0;

    // The files it writes, each with the option that names it.
    struct File {
        const char* option; // "--screenshot"
        std::string path;
    };
    virtual std::vector<File> files() const { return {}; }
    // What is wrong with its options, with the rest of the run as it stands; "" when
    // nothing is.
    virtual std::string check(const RunSetup& setup) const {
        (void)setup;
        return "";
    }
    // The last displayed frame it needs (a headless run lasts long enough to reach it);
    // -1 for none.
    virtual int64_t lastFrame(const RunSetup& setup) const {
        (void)setup;
        return -1;
    }
    // Its options as a command line gives them, the values spelled one way.
    virtual void describe(std::vector<std::string>& args) const = 0;
};

} // namespace host
