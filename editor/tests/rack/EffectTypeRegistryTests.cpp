// The rack's type table (rack/framework/RackEffectTypes.h) against every other list that names
// the effect types by hand: the effect classes the plug-in builds (plugin/params/EffectParams.cpp),
// their parameter tables (plugin/params/EffectParamTable.cpp), the pedal lists
// (rack/pedals/PedalTypes.cpp, ModulationPedalTypes.cpp), the panels' control tables
// (editor/panels/rows/*Rows.cpp, listed in PanelTable.cpp), the panel makers
// (editor/panels/EffectGlutBase.cpp) and the panel backgrounds of the resource manifest
// (plugin/resources/ResourceManifest.cpp). A type added to one list and not to another, or listed
// with another ID or name, fails here with the list named.
#include "RackTestSupport.h"

#include "EffectGlutBase.h"
#include "EffectParamTable.h"
#include "EffectParams.h"
#include "PanelTable.h"
#include "ModulationPedalTypes.h"
#include "PedalTypes.h"
#include "RackEffectTypes.h"
#include "ResourceManifest.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

using EffectRack::rackEffectTypes;

namespace
{
bool inTypeTable (int typeID) { return EffectRack::findRackEffectType (typeID) != nullptr; }

std::string str (const char* s) { return s == nullptr ? std::string ("(null)") : std::string (s); }
} // namespace

TEST (EffectTypeRegistries, TheTypeTableRunsConsecutivelyFromItsFirstID)
{
    ASSERT_EQ (rackEffectTypes.size(), (size_t) EffectRack::numRackEffectTypes);
    std::set<std::string> classNames, displayNames;
    for (size_t k = 0; k < rackEffectTypes.size(); ++k)
    {
        EXPECT_EQ (rackEffectTypes[k].typeID, EffectRack::firstRackEffectTypeID + (int) k);
        EXPECT_TRUE (classNames.insert (rackEffectTypes[k].className).second) << rackEffectTypes[k].className;
        EXPECT_TRUE (displayNames.insert (rackEffectTypes[k].displayName).second) << rackEffectTypes[k].displayName;
    }
    EXPECT_EQ (gvn::panels::firstTypeID, EffectRack::firstRackEffectTypeID);
    EXPECT_EQ (gvn::panels::lastTypeID, rackEffectTypes.back().typeID);
}

// EffectParams.cpp's createRackEffect: one effect class per type, answering the table's ID, name
// and switch.
TEST (EffectTypeRegistries, EveryTypeBuildsItsOwnEffectClass)
{
    for (const auto& type : rackEffectTypes)
    {
        SCOPED_TRACE (type.className);
        std::unique_ptr<EffectRack::RackEffect> effect (gvn::params::createRackEffect (type.typeID, 1, 1));
        ASSERT_NE (effect, nullptr) << "createRackEffect has no case for " << type.typeID;
        EXPECT_EQ (effect->getTypeID(), type.typeID) << "the effect class's getTypeID";
        EXPECT_EQ (str (effect->getName()), str (type.displayName)) << "the effect class's getName";
        EXPECT_EQ (effect->hasOnOffSwitch(), type.hasOnOffSwitch) << "the effect class's hasOnOffSwitch";
    }
    EXPECT_EQ (gvn::params::createRackEffect (EffectRack::firstRackEffectTypeID - 1, 1, 1), nullptr);
    EXPECT_EQ (gvn::params::createRackEffect (rackEffectTypes.back().typeID + 1, 1, 1), nullptr);
}

// EffectParamTable.cpp: one parameter table per type (its declaration order is the saved format
// and differs from the type order), and none for an ID outside the table.
TEST (EffectTypeRegistries, EveryTypeHasOneParameterTable)
{
    std::set<int> seen;
    for (const auto& params : gvn::params::effectTypeParams())
    {
        EXPECT_TRUE (inTypeTable (params.typeID)) << "parameter table " << params.prefix << " has ID " << params.typeID;
        EXPECT_TRUE (seen.insert (params.typeID).second) << "two parameter tables for " << params.typeID;
        EXPECT_FALSE (params.rows.empty()) << params.prefix;
    }
    for (const auto& type : rackEffectTypes)
    {
        const auto* params = gvn::params::findEffectTypeParams (type.typeID);
        ASSERT_NE (params, nullptr) << "no parameter table for " << type.className;
        if (type.hasOnOffSwitch)
        {
            EXPECT_EQ (params->rows[0].kind, gvn::params::ParamKind::toggle) << type.className << ": local 0 is the switch";
        }
    }
}

// PedalTypes.cpp and ModulationPedalTypes.cpp: every pedal of the two pedal lists (which the
// pedal suites and rack_types_tests build from) is a type of the table, under its class name,
// and no type is in both.
TEST (EffectTypeRegistries, EveryPedalIsATypeOfTheTable)
{
    std::set<int> seen;
    std::vector<EffectRack::PedalTypeInfo> pedals = EffectRack::drivePedalTypes();
    for (const auto& pedal : EffectRack::modulationPedalTypes())
        pedals.push_back (pedal);
    for (const auto& pedal : pedals)
    {
        SCOPED_TRACE (pedal.name);
        const auto* type = EffectRack::findRackEffectType (pedal.typeID);
        ASSERT_NE (type, nullptr) << "pedal with ID " << pedal.typeID << " outside the type table";
        EXPECT_EQ (str (pedal.name), str (type->className));
        EXPECT_TRUE (seen.insert (pedal.typeID).second);
        std::unique_ptr<EffectRack::RackEffect> effect (pedal.make());
        ASSERT_NE (effect, nullptr);
        EXPECT_EQ (effect->getTypeID(), pedal.typeID);
    }
}

// The panels' rows files and the manifest: one control table per type, under the type's ID and
// display name, whose background is a panel image of the manifest with the panel's height.
TEST (EffectTypeRegistries, EveryTypeHasAControlTableAndABackgroundImage)
{
    const auto tables = gvn::panels::panelTables();
    ASSERT_EQ (tables.size(), rackEffectTypes.size()) << "PanelTable.cpp lists one table per type";
    std::set<std::string> backgrounds;
    for (size_t k = 0; k < rackEffectTypes.size(); ++k)
    {
        const auto& type = rackEffectTypes[k];
        SCOPED_TRACE (type.className);
        const auto* table = tables[k];
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table->typeID, type.typeID) << "rows file " << table->panelClass << " (PanelTable.cpp's order is the type order)";
        EXPECT_EQ (str (table->effectName), str (type.displayName)) << "rows file " << table->panelClass;
        EXPECT_EQ (gvn::panels::panelTableFor (type.typeID), table);
        EXPECT_TRUE (backgrounds.insert (table->background).second) << table->background << " is shared";

        const auto* image = gvn::resources::find (table->background);
        ASSERT_NE (image, nullptr) << table->background << " is not in the resource manifest";
        EXPECT_EQ (image->kind, gvn::resources::Kind::panel) << table->background;
        EXPECT_EQ (image->height, table->height) << table->background;
    }
}

// EffectGlutBase.cpp's makers (one per row of the type table, in its order): every type's factory
// panel is built from that type's control table.
TEST (EffectTypeRegistries, EveryTypesPanelIsBuiltFromItsOwnTable)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& type : rackEffectTypes)
    {
        SCOPED_TRACE (type.className);
        std::unique_ptr<EffectRack::RackEffect> effect (gvn::params::createRackEffect (type.typeID, 1, 1));
        ASSERT_NE (effect, nullptr);
        std::unique_ptr<EffectGlutBase> panel;
        try
        {
            panel = EffectGlutBase::createFor (effect.get());
        }
        catch (const std::runtime_error& e)
        {
            ADD_FAILURE() << "no panel: " << e.what();
            continue;
        }
        auto* tablePanel = dynamic_cast<TablePanel*> (panel.get());
        ASSERT_NE (tablePanel, nullptr);
        EXPECT_EQ (tablePanel->table.typeID, type.typeID) << "the maker in place " << type.typeID - gvn::panels::firstTypeID
                                                          << " builds the panel of " << tablePanel->table.effectName;
    }
}
