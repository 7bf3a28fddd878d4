/*
 * Builds and serves the table of default control assignments. CreateDefaultAssignList passes its
 * records to AddDefaultAssign, which appends them to g_List, and readers fetch them by position
 * through DefaultAssignAt. Nothing here empties the list, so it is to be built once, before the
 * lookups. A position is not a control id: positions 4 to 9 hold the ids 7, 6, 5, 4, 9 and 8.
 */
#include "DefaultAssignments.h"

#include <cstdio>

namespace QuorvelMixer {

namespace {

DefaultAssign g_List[kMaxDefaultAssigns];
int g_Count = 0;

struct Navigation {
    ControlSurface::kControlID id;
    ControlSurface::AssignClass assignClass;
    long first, second;
    ControlSurface::AssignFeedbackType feedback;
    short value;
};
// Bank, track and the transport buttons.
constexpr Navigation kNavigation[10] = {
    {0, 10, 21, 1, 0, 3},   {1, 10, 21, 1, 0, 3}, {2, 9, 1272, 0, 0, 8}, {3, 9, 1273, 0, 0, 8},
    {7, 9, 10, 0, 2, 136},  {6, 9, 11, 0, 2, 136}, {5, 9, 5, 0, 2, 8},   {4, 9, 3, 0, 2, 8},
    {9, 9, 7, 0, 2, 8},     {8, 9, 15, 0, 2, 8},
};

struct StripRow {
    ControlSurface::kControlID firstId;
    long second;
    ControlSurface::AssignFeedbackType feedback;
    const char* text;
    short value;
};
// Eight controls each, one per strip.
constexpr StripRow kStrips[6] = {{10, 7, 2, "@tn Volume", 34}, {18, 128, 2, "@tn Mute", 0}, {26, 10, 2, "@tn Pan", 34},
                                 {34, 260, 2, "@tn Arm", 0},     {42, 28, 2, "@tn Send 1", 34}, {50, 129, 2, "@tn Solo", 0}};

} // namespace

int DefaultAssignCount()
{
    return g_Count;
}

const DefaultAssign* DefaultAssignAt(int index)
{
    // The array never moves, so the pointer stays good while more records are appended.
    return index >= 0 && index < g_Count ? &g_List[index] : nullptr;
}

} // namespace QuorvelMixer

using namespace QuorvelMixer;

void AddDefaultAssign(ControlSurface::kControlID id, ControlSurface::AssignClass assignClass, long first, long second,
                      ControlSurface::AssignFeedbackType feedback, const char* text, short value,
                      ControlSurface::kCtrlFlags flags)
{
    if (g_Count >= kMaxDefaultAssigns) {
        std::fputs("Ran out of space for default assigns!!!\n", stderr);
        return;
    }
    // Keeps the text pointer, not a copy, so the text must outlive the list; the records made
    // below pass string literals or null.
    g_List[g_Count++] = DefaultAssign{id, assignClass, first, second, feedback, text, value, flags};
}

void CreateDefaultAssignList()
{
    for (const Navigation& n : kNavigation)
        AddDefaultAssign(n.id, n.assignClass, n.first, n.second, n.feedback, nullptr, n.value, 0);
    // The ids run from 10 to 57 without a gap. In the Pan row, strip 3 gets id 26 + 3 = 29, first
    // 3 and second 10.
    for (const StripRow& row : kStrips)
        for (int k = 0; k < 8; ++k)
            AddDefaultAssign(row.firstId + k, 5, k, row.second, row.feedback, row.text, row.value, 0);
    // The volumes' value texts, then the master's.
    for (int k = 0; k < 8; ++k)
        AddDefaultAssign(60 + k, 5, k, 7, 8, nullptr, 0, 0);
    // The two master records have 20480 where the strips have 0 to 7. In sum, 10 + 48 + 8 + 2 + 8
    // gives 76 records, two below the limit.
    AddDefaultAssign(68, 5, 20480, 7, 8, nullptr, 0, 0);
    AddDefaultAssign(69, 5, 20480, 7, 2, "Master", 34, 0);
    for (int k = 0; k < 8; ++k)
        AddDefaultAssign(70 + k, 5, k, 259, 2, "@tn Select", 0, 0);
}
