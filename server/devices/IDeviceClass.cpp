/*
 * Answers layout questions for a device model from its table of rows, where a page is the rows
 * laid end to end and control indices run on across pages. Row lookup folds an index back into one
 * page, while the searches for a next control return indices that may lie on a later page. Names
 * and page writing follow the same rows.
 */
#include "server/devices/IDeviceClass.h"

#include "server/maps/IQuorvelFile.h"

#include <numeric>

// The guid is read from the member because the parameter has already been moved from. This needs
// constants to be declared before guid, as members are initialised in declaration order.
IDeviceClass::IDeviceClass(Constants constants) : constants(std::move(constants)), guid(this->constants.guid) {}

std::string IDeviceClass::GetTypeName() const
{
    return constants.typeName ? constants.typeName : GetName();
}

void IDeviceClass::ControlsViewSize(int& width, int& height) const
{
    width = constants.viewWidth;
    height = constants.viewHeight;
}

int IDeviceClass::GetPageSize() const
{
    return std::accumulate(constants.rows.begin(), constants.rows.end(), 0,
                           [](int sum, const Row& row) { return sum + row.count; });
}

// With rows of 8, 8 and 4 the page size is 20, so index 29 folds to 9. The running end passes 9 at
// 16, which gives the second row.
const IDeviceClass::Row& IDeviceClass::RowForControlIndex(int i) const
{
    static const Row none;
    const int pageSize = GetPageSize();
    if (constants.rows.empty())
        return none;
    // Rows that all have a count of 0 would make the modulo below divide by zero.
    if (pageSize == 0)
        return constants.rows.front();
    const int r = i % pageSize;
    int end = 0;
    for (const Row& row : constants.rows) {
        end += row.count;
        if (end > r)
            return row;
    }
    return constants.rows.back();
}

// The search runs past the page end: with an important row of 8 and a plain row of 8, index 10
// gives 16.
int IDeviceClass::GetNextImportantControl(int i) const
{
    // Within one page every row has been seen.
    for (int j = i + 1, n = 0; n <= GetPageSize(); ++j, ++n)
        if (RowForControlIndex(j).important)
            return j;
    return -1;
}

// Adjacent rows of one kind form one region. Counts of 8 plain, 8 and 8 continuous, then 4 plain
// give start 8 and count 16 for continuous. With no such row the count is 0 and start is the page
// size.
int IDeviceClass::GetFirstRegion(int& start, bool continuous) const
{
    start = 0;
    int count = 0;
    bool met = false;
    for (const Row& row : constants.rows) {
        if (row.continuous == continuous) {
            met = true;
            count += row.count;
        } else if (met) {
            break;
        } else {
            start += row.count;
        }
    }
    return count;
}

int IDeviceClass::GetFirstPosition(bool continuous) const
{
    int start = 0;
    GetFirstRegion(start, continuous);
    return start;
}

// When the model has no row of the wanted kind, the kind is ignored and any row will do.
bool IDeviceClass::ShouldAssignToRow(const Row& row, bool continuous, bool importantOnly) const
{
    bool kindPresent = false;
    for (const Row& r : constants.rows)
        kindPresent = kindPresent || r.continuous == continuous;
    const bool kind = row.continuous == continuous || !kindPresent;
    return kind && (!importantOnly || row.important);
}

int IDeviceClass::GetNextPosition(int i, bool continuous, bool importantOnly) const
{
    const std::vector<Row>& rows = constants.rows;
    const int pageSize = GetPageSize();
    if (pageSize == 0)
        return -1;
    const int n = int(rows.size());
    const int base = i - i % pageSize;
    int target = i % pageSize + 1;
    int sum = 0;
    std::size_t k = 0;
    // The row of the target is reached, and then every row offered, within 3n entries.
    for (int entered = 0; entered <= 3 * n + 2; ++entered) {
        sum += rows[k].count;
        if (target >= sum) {
            k = (k + 1) % rows.size();
            continue;
        }
        if (ShouldAssignToRow(rows[k], continuous, importantOnly))
            return base + target;
        // Moves to the first control of the next row. The sum keeps growing over the wrap: with 8
        // continuous and 8 plain controls, the next continuous one after 7 is 16.
        target = sum;
        k = (k + 1) % rows.size();
    }
    return -1;
}

std::string IDeviceClass::ControlName(int i) const
{
    std::string name = RowForControlIndex(i).name;
    // Renaming comes before the final "s" is cut, so "Pots" becomes "Buttons" and then "Button".
    if (GetTypeName() == "Solvane") {
        if (name == "Pots" || name == "Encoder Buttons" || name == "Slider Buttons")
            name = "Buttons";
        else if (name == "Sliders" || name == "Pot Buttons")
            name = "Encoders";
    }
    if (!name.empty() && name.back() == 's')
        name.pop_back();
    return name;
}

bool IDeviceClass::WritePageToNative(int page, const Mapping& mapping, IQuorvelFile& file, int& running) const
{
    // Stops at the first group that fails; groups written before it are not undone here.
    for (const Row& row : constants.rows)
        if (!IQuorvelFile::WriteGroup(row.name.c_str(), page, mapping, file, running, row.count))
            return false;
    return true;
}
