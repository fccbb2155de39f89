/*
 * Puts the address of each effect type's table into one array, where the position stands for the
 * type ID, and answers lookups by ID or by background name from it. The lookups hand out pointers
 * to constants defined elsewhere, so callers own nothing. The order of the array is kept by hand,
 * and `panelListProblem` compares it with the rack's type table.
 */
#include "PanelTable.h"

#include <array>

namespace gvn::panels
{
// Each defined in rows/<Effect>Rows.cpp.
extern const PanelTable boostPanel;
extern const PanelTable screamerPanel;
extern const PanelTable overDrivePanel;
extern const PanelTable eq12Panel;
extern const PanelTable peqPanel;
extern const PanelTable ampPanel;
extern const PanelTable cabinetsPanel;
extern const PanelTable tremoloPanel;
extern const PanelTable flangerPanel;
extern const PanelTable chorusPanel;
extern const PanelTable phaserPanel;
extern const PanelTable wahWahPanel;
extern const PanelTable talkerPanel;
extern const PanelTable compressorPanel;
extern const PanelTable pingPongPanel;
extern const PanelTable tapDelayPanel;
extern const PanelTable reverbPanel;
extern const PanelTable stepperPanel;
extern const PanelTable utilityPanel;
extern const PanelTable wahXPanel;
extern const PanelTable pitchPedalPanel;
extern const PanelTable octavePanel;
extern const PanelTable hammerMetalPanel;
extern const PanelTable fullODPanel;
extern const PanelTable fuzzFuzzPanel;
extern const PanelTable mainTankPanel;
extern const PanelTable driveSoundPanel;
extern const PanelTable superDrunkPanel;
extern const PanelTable bigBuffPanel;
extern const PanelTable voc30Panel;
extern const PanelTable tenderRevPanel;
extern const PanelTable bassGuyPanel;
extern const PanelTable brit800Panel;
extern const PanelTable metalBallPanel;

namespace
{
// Entry i must be the table of type firstTypeID + i, since lookups by ID use the position alone.
// The size is fixed by the type count: one entry too many does not compile, while one too few
// leaves a null pointer at the end.
const std::array<const PanelTable*, numPanelTypes> all {
    &boostPanel,
    &screamerPanel,
    &overDrivePanel,
    &eq12Panel,
    &peqPanel,
    &ampPanel,
    &cabinetsPanel,
    &tremoloPanel,
    &flangerPanel,
    &chorusPanel,
    &phaserPanel,
    &wahWahPanel,
    &talkerPanel,
    &compressorPanel,
    &pingPongPanel,
    &tapDelayPanel,
    &reverbPanel,
    &stepperPanel,
    &utilityPanel,
    &wahXPanel,
    &pitchPedalPanel,
    &octavePanel,
    &hammerMetalPanel,
    &fullODPanel,
    &fuzzFuzzPanel,
    &mainTankPanel,
    &driveSoundPanel,
    &superDrunkPanel,
    &bigBuffPanel,
    &voc30Panel,
    &tenderRevPanel,
    &bassGuyPanel,
    &brit800Panel,
    &metalBallPanel,
};
} // namespace

std::span<const PanelTable* const> panelTables() noexcept
{
    return all;
}

const PanelTable* panelTableFor (int typeID) noexcept
{
    // The range test comes before the subtraction and cast, so an ID below the first never becomes
    // a huge index. For example, firstTypeID + 3 picks entry 3, the EQ12 table.
    return typeID >= firstTypeID && typeID <= lastTypeID ? all[(size_t) (typeID - firstTypeID)] : nullptr;
}

std::string panelListProblem()
{
    for (const auto& type : EffectRack::rackEffectTypes)
    {
        // Relies on the type table's IDs lying within firstTypeID..lastTypeID.
        const auto* table = all[(size_t) (type.typeID - firstTypeID)];
        // Null is tested first because the second test reads through the pointer; that one catches
        // entries in the wrong order.
        if (table == nullptr || table->typeID != type.typeID)
            return "the panel list `all` (editor/panels/PanelTable.cpp) has no table for effect type " + std::to_string (type.typeID)
                   + " \"" + type.displayName + "\" at its place"
                   + (table == nullptr ? std::string() : " (it holds the table of " + std::to_string (table->typeID) + " there)");
    }
    return {};
}

const PanelTable* panelTableForBackground (std::string_view imageName) noexcept
{
    // Compares the text, not the pointers, and the first match wins. Every entry visited is
    // dereferenced, so the list must hold no null.
    for (const auto* table : all)
        if (imageName == table->background)
            return table;
    return nullptr;
}
} // namespace gvn::panels
