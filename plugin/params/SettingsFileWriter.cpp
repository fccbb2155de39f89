/*
 * Routes each value that SettingWrites::flush() hands over to the settings setter for its file.
 */
#include "SettingsFileWriter.h"

#include "AppDataFiles.h"

#include <cmath>

namespace gvn::params
{
SettingWrites::Writer settingsFileWriter()
{
    return [] (SettingFile file, float value)
    {
        switch (file)
        {
            case SettingFile::chordNorm:        ConfigOnMyComputer::setChordDetectTimeNormToSystem (value); break;
            case SettingFile::sampleOffsetNorm: ConfigOnMyComputer::setSampleOffsetTimeNormToSystem (value); break;
            case SettingFile::legatoNorm:       ConfigOnMyComputer::setLegatoReleaseTimeNormToSystem (value); break;
            // This setter takes an int; sizes from preloadKb() are already whole, so 116.0 arrives
            // as 116.
            case SettingFile::preloadKb:        ConfigOnMyComputer::SetDFDLengthToSystem ((int) std::trunc (value)); break;
        }
    };
}
} // namespace gvn::params
