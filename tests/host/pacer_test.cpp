// The pacer's bookkeeping: how machine time maps onto the host's clock. The times are
// made up, so nothing here waits or depends on how fast the host is.
#include <gtest/gtest.h>

#include <chrono>

#include "host/run/pacer.h"

namespace {

using Clock = host::RealtimePacer::Clock;
using std::chrono::milliseconds;

uint64_t ticksOf(milliseconds ms) { return uint64_t(ms.count()) * pc::masterClockHz / 1000; }

TEST(RealtimePacer, MapsMachineTimeOntoTheHostClockFromTheFirstLook) {
    host::RealtimePacer pacer;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(pacer.hostTime(5'000'000, start), start) << "the first look ties the clocks together";
    // A second of machine time later is a second of host time later, exactly, however
    // little host time has passed meanwhile.
    EXPECT_EQ(pacer.hostTime(5'000'000 + pc::masterClockHz, start + milliseconds(3)), start + std::chrono::seconds(1));
    // Sub-millisecond amounts are not lost to rounding on the way.
    const auto t = pacer.hostTime(5'000'000 + 7 * pc::masterClockHz + 1, start);
    EXPECT_EQ(t - (start + std::chrono::seconds(7)), std::chrono::nanoseconds(69)); // 1 tick = 69.8 ns
}

TEST(RealtimePacer, ForgivesALagUpToItsLimitAndStartsAfreshBeyondIt) {
    struct Case {
        milliseconds hostLate; // how far the host is past the moment the machine's time stands for
        bool afresh;
    };
    for (const Case c : {Case{milliseconds(0), false}, Case{host::RealtimePacer::maxLag, false},
                         Case{host::RealtimePacer::maxLag + milliseconds(1), true}, Case{milliseconds(5000), true}}) {
        host::RealtimePacer pacer;
        const Clock::time_point start = Clock::now();
        pacer.hostTime(0, start);
        const uint64_t at = ticksOf(milliseconds(200));
        const Clock::time_point now = start + milliseconds(200) + c.hostLate;
        const Clock::time_point t = pacer.hostTime(at, now);
        EXPECT_EQ(t, c.afresh ? now : start + milliseconds(200)) << c.hostLate.count() << " ms late";
        // Afterwards machine time runs on from where it stands on the host's clock.
        EXPECT_EQ(pacer.hostTime(at + ticksOf(milliseconds(50)), now), t + milliseconds(50))
            << c.hostLate.count() << " ms late";
    }
}

TEST(RealtimePacer, AMachineClockThatGoesBackTiesTheClocksAgain) {
    host::RealtimePacer pacer;
    const Clock::time_point start = Clock::now();
    pacer.hostTime(ticksOf(milliseconds(1000)), start);
    const Clock::time_point later = start + milliseconds(10);
    EXPECT_EQ(pacer.hostTime(ticksOf(milliseconds(20)), later), later) << "a new run starts from the present";
    EXPECT_EQ(pacer.hostTime(ticksOf(milliseconds(70)), later), later + milliseconds(50));
}

} // namespace
