/*
 * Turns one plan into the row object it describes. The kind picks the class, the select code and
 * display go to its constructor, and count and first position are set afterwards through the
 * PotRow base. Ownership passes to the caller.
 */
#include "server/devices/RowPlan.h"

#include "server/interfaces/ButtonRow.h"
#include "server/interfaces/DrumpadRow.h"
#include "server/interfaces/EncoderRow.h"
#include "server/interfaces/SliderRow.h"

std::unique_ptr<PotRow> MakeRow(const RowPlan& plan, MappingInterface& ui, Mapping& mapping)
{
    const int select = plan.selectCode;
    const int display = plan.display;
    std::unique_ptr<PotRow> row;
    switch (plan.kind) {
    case RowKind::Encoders: row = std::make_unique<EncoderRow>(select, display, ui, mapping); break;
    case RowKind::LEDEncoders: row = std::make_unique<LEDEncoderRow>(select, display, ui, mapping); break;
    case RowKind::Buttons: row = std::make_unique<ButtonRow>(select, display, ui, mapping); break;
    case RowKind::LEDButtons: {
        auto buttons = std::make_unique<LEDButtonRow>(select, display, ui, mapping);
        // A plan without an LED base lights from its first page position. The call needs the
        // concrete type, so it comes before the move into the base pointer.
        buttons->SetLEDBase(plan.ledBase == RowPlan::NONE ? plan.first : plan.ledBase);
        row = std::move(buttons);
        break;
    }
    case RowKind::Pots: row = std::make_unique<PotRow>(select, display, ui, mapping); break;
    case RowKind::Drumpads: row = std::make_unique<DrumpadRow>(select, display, ui, mapping); break;
    case RowKind::Sliders: row = std::make_unique<SliderRow>(select, display, ui, mapping); break;
    case RowKind::PedalButton: row = std::make_unique<PedalButtonRow>(select, display, ui, mapping); break;
    case RowKind::Touchpad: row = std::make_unique<TouchpadRow>(select, display, ui, mapping); break;
    }
    // A new RowKind needs its case above: when no case matches, row is still null here.
    row->SetCount(plan.count);
    row->SetFirst(plan.first);
    return row;
}
