/*
 * Places the browser's cells where the mapping page's controls stand: cell numbers run on from
 * page to page, while PlaceOf gets the index within the page.
 */
#include "server/devices/solvane/SolvaneBrowserInterface.h"

#include "server/devices/solvane/SolvaneInterface.h"
#include "server/view/BrowserView.h"

void SolvaneBrowserInterface::BuildLayout(BrowserView& view)
{
    const int firstCell = GetPage() * GetPageCells();
    for (int i = 0; i < GetPageCells(); ++i) {
        const SolvaneInterface::Place place = SolvaneInterface::PlaceOf(i);
        view.AddControl(firstCell + i, place.x, place.y, SolvaneInterface::W, SolvaneInterface::H);
    }
}
