#include "chords/BarChordDetector.h"

#include "engine/MultiKeyPackage.h"
#include "engine/ParamPackage.h"

#include "StderrCapture.h"

#include <gtest/gtest.h>

namespace
{
/** A closed-looking pitch package holding `keys`, as the note engine hands it to detection. */
struct Package
{
    ParamPackage::Ptr params = new ParamPackage();
    MultiKeyPackage* package = nullptr;

    Package (std::initializer_list<int> keys, int preferredFret)
    {
        params->preferredFret = (std::uint8_t) preferredFret;
        package = new MultiKeyPackage (params.get(), 0);
        for (int key : keys)
            package->insertKey (key);
    }

    ~Package() { delete package; }
};

TEST (BarChordDetector, FindsChordsOfKeyPackagesInTheSharedDictionary)
{
    gvn::test::StderrCapture quiet;
    const BarChordDetector detector;
    const ChordDetector& asEngineSees = detector;
    const auto& dict = detector.dictionary();

    // Keys arrive in any order; the package keeps them ascending: E G C is C major over E.
    const Package inversion ({ 60, 52, 55 }, 8);
    const auto match = asEngineSees.detect (*inversion.package, inversion.params->preferredFret);
    EXPECT_STREQ (match.name, "Cmaj/E");
    const auto* record = dict.find ({ 4, 3, 8, 0, 0 });
    ASSERT_NE (record, nullptr);
    const int chosen = ChordDetection::chooseFingering (*record, 8, 52);
    ASSERT_GE (chosen, 0);
    EXPECT_EQ (match.fingering, &record->fingerings[(size_t) chosen]);

    const Package none ({ 48, 49 }, 0);
    const auto nothing = asEngineSees.detect (*none.package, 0);
    EXPECT_STREQ (nothing.name, "");
    EXPECT_EQ (nothing.fingering, nullptr);
}
} // namespace
