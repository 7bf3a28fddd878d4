/*
 * Turns the command line's choice into a simulated unit: the table gives the QJ family's settings,
 * MakeUnit builds one of three unit classes, and the last two functions work out the names shown
 * for it.
 */
#include "Models.h"

#include "GridUnit.h"
#include "KestrumUnit.h"
#include "SimPorts.h"

#include <cstdlib>

namespace Sim {

const std::vector<Model>& Models()
{
    // The table is static, so the pointers given out by FindModel stay valid. Its first entry is
    // the default of Choice.
    static const std::vector<Model> models{
        {"Trovex QJ", "4300", 0x01, QJUnit::FIRST_GENERATION},
        {"Trovex Vuno QJ", "4300", 'Z', QJUnit::FIRST_GENERATION},
        {"Trovex QJ Compact", "4300", 0x01, QJUnit::COMPACT},
        {"QJ MkII", "1400", 0x01, QJUnit::MKII},
        {"Vuno MkII", "1400", 0x01, QJUnit::VUNO_MKII},
        {"Solvane Keyboard", "1200", 0x01, QJUnit::SOLVANE_KEYBOARD},
    };
    return models;
}

const Model* FindModel(const std::string& name)
{
    for (const Model& model : Models())
        if (name == model.name)
            return &model;
    return nullptr;
}

std::unique_ptr<Unit> MakeUnit(const Choice& choice, std::function<void(const std::string&)> sink)
{
    // Reads choice.model for the other units as well, so it must not be null; a null from
    // FindModel has to be caught earlier.
    const std::string version = choice.version.empty() ? choice.model->version : choice.version;
    if (choice.grid)
        return std::make_unique<GridUnit>(std::move(sink));
    if (choice.kestrum)
        return std::make_unique<KestrumUnit>(
            KestrumUnit::Settings{choice.kestrum, std::atoi(version.c_str()), choice.bootloader}, std::move(sink));
    return std::make_unique<QJUnit>(
        QJUnit::Settings{version, choice.model->variant, choice.model->kind, choice.lostOnlineMessages},
        std::move(sink));
}

std::string UnitName(const Unit::Face& face, const std::string& fallback)
{
    return face.name.empty() ? fallback : face.name;
}

std::vector<std::string> JackStrings(const Unit::Face& face, bool kernelNames)
{
    // Gives one empty string per port, so the port count is kept.
    if (kernelNames || face.ports == SimPorts::NumberedPorts(int(face.ports.size())))
        return std::vector<std::string>(face.ports.size());
    return face.ports;
}

} // namespace Sim
