// The names and values of a row of controls on its display: line 0 the names, line 1
// the values, one cell of W characters and a separator per control.
#include "server/interfaces/PotRow.h"

#include "midi/DisplayText.h"
#include "midi/StringAbbreviator.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/maps/Control.h"

#include <array>

namespace {

// The layout steps by width + 1 columns, so line and column together address a cell.
constexpr int kNameLine = 0;
constexpr int kValueLine = 1;
// Nine spaces cover a cell and its separator when CellWidth gives 8.
const std::string kBlankCell(9, ' ');

} // namespace

// Only names count: a row whose controls are assigned but nameless is still blank, and so is a row
// without controls.
bool PotRow::IsBlank() const
{
    const int base = Base();
    for (int i = 0; i < count; ++i)
        if (const Control* control = ControlAt(base + i); control && HasName(*control))
            return false;
    return true;
}

void PotRow::SendControlTextToDisplay(int index)
{
    QuorvelDevice& device = Device();
    if (!active || device.GetNumDisplays() <= 0 || !OnThisPage(index))
        return;
    const Control* control = ControlAt(index);
    if (!control)
        return;
    const int width = device.CellWidth(display, kValueLine);
    // The index runs across pages, the column within this one: at width 8 the control at Base() +
    // 2 starts at column 18.
    const int column = (width + 1) * (index - Base());
    if (!IsAssigned(*control) || !HasName(*control)) {
        // A wholly blank row is left alone, so a value update does not overwrite what
        // SendBlankDisplayMessage put there.
        if (!IsBlank())
            device.SetDisplayText(kBlankCell, display, kValueLine, column);
        return;
    }
    const std::string value = control->GetValueString();
    // The brackets take two columns of the cell, hence width - 2: at width 8 that is 6 + 2, plus
    // the separator.
    if (control->IsTouched() && device.UseTouchHighlights())
        device.SetDisplayText("[" + CentreOnDisplay(value, width - 2) + "] ", display, kValueLine, column);
    else
        device.SetDisplayText(CentreOnDisplay(value, width) + " ", display, kValueLine, column);
}

void PotRow::UpdateControlNames()
{
    QuorvelDevice& device = Device();
    if (!active || device.GetNumDisplays() <= 0)
        return;
    const int width = device.CellWidth(display, kNameLine);
    const int base = Base();
    const int last = count - 1;
    const bool continuous = device.GetInstance().GetClass().HasContinuousDisplays();

    std::array<bool, MAX_CONTROLS> taken{};
    // This pass must finish before names are placed, because a name looks at the cell to its
    // right. It also wipes the remains of earlier, longer names.
    for (int i = 0; i < count; ++i) {
        const Control* control = ControlAt(base + i);
        taken[std::size_t(i)] = control && IsAssigned(*control) && HasName(*control);
        device.SetDisplayText(kBlankCell, display, kNameLine, i * (width + 1));
    }

    // A long name spills into free neighbouring cells on a continuous display: into the
    // right one, into the left one only for the last control or when it takes the right
    // one too; the row's only control may take two cells.
    for (int i = 0; i < count; ++i) {
        const Control* control = ControlAt(base + i);
        if (control && HasName(*control)) {
            const std::string name = control->GetName();
            bool canLeft = i >= 1 && !taken[std::size_t(i - 1)];
            bool canRight = (i != last && !taken[std::size_t(i + 1)]) || count == 1;
            if (int(name.size()) <= width) {
                canLeft = false;
                canRight = count == 1;
            }
            bool wide = continuous && canRight;
            bool left = continuous && canLeft && (i == last || canRight);
            // At width 8 a name gets 8 columns in its own cell, 17 with one neighbour and 26 with
            // both, separators between the cells included.
            int cells = (left ? 2 * width + 1 : width) + (wide ? width + 1 : 0);
            std::string text = StringAbbreviator::Get().Abbreviate(name, cells);
            // The abbreviation may fit one cell after all, so a neighbour is claimed only when it
            // is used. If control 2 spills into cell 3, control 4 can no longer spill left.
            if (int(text.size()) > width) {
                if (left)
                    taken[std::size_t(i - 1)] = true;
                if (wide && i < last)
                    taken[std::size_t(i + 1)] = true;
            } else {
                wide = count == 1;
                if (!wide)
                    cells = width;
                left = false;
            }
            if (left && !wide)
                text = Justify(text, cells, false);
            else if (wide && !left)
                text = Justify(text, cells, true);
            else
                text = CentreOnDisplay(text, cells);
            device.SetDisplayText(text, display, kNameLine, (left ? i - 1 : i) * (width + 1));
        }
        SendControlTextToDisplay(base + i);
    }
    // Done last, because the first loop blanks the name line.
    if (IsBlank())
        device.SendBlankDisplayMessage(display);
}
