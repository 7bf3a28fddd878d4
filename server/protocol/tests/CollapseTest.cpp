/*
 * Checks which queued messages survive a collapse, and in what order. Records travel as framed
 * bytes through a parser into a typed reader, so the cases cover the path from bytes to result.
 * The reader has to exist before the first delivery, because its constructor tells the parser to
 * expect the type. In the expected lists a replaced message is gone from its old place and its
 * replacement stands where it arrived, behind the messages that came in between.
 */
#include "server/protocol/QueueReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class T>
void Deliver(HeteroQueueParser& parser, const T& record)
{
    // A frame is the type byte, a length byte and the record's memory as it stands; with one byte
    // for the length, a record can have at most 255 bytes.
    std::vector<unsigned char> frame{T::kType, std::uint8_t(sizeof(T))};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    frame.insert(frame.end(), bytes, bytes + sizeof(T));
    parser.ParseData(int(frame.size()), frame.data());
}

// Delivers the records and collapses them.
template <class T>
std::vector<T> Collapsed(const std::vector<T>& records)
{
    HeteroQueueParser parser;
    QueueReader<T> reader(parser);
    for (const T& r : records)
        Deliver(parser, r);
    // Poll moves the parsed records into the reader's own queue and removes none, so the collapse
    // still sees them all. With no records it returns false, and the second operand lets that
    // pass.
    EXPECT_TRUE(reader.Poll() || records.empty());
    return reader.Collapse();
}

ParamRequest Request(int index, float value)
{
    ParamRequest r;
    r.index = index;
    r.value = value;
    return r;
}

ParamEvent Event(int index, std::uint8_t kind, float value)
{
    ParamEvent e;
    e.index = index;
    e.kind = kind;
    e.value = value;
    return e;
}

// The tag goes into whichever field the type has, hint or info.min, so that the survivor of two
// records with one index can be told from the other. A type with neither field can be checked by
// its index alone.
template <class T>
T Indexed(int index, int tag)
{
    T r;
    r.index = index;
    if constexpr (requires { r.hint; })
        r.hint = tag;
    if constexpr (requires { r.info; })
        r.info.min = tag;
    return r;
}

// Writes an event as {type,arg1,arg2,value,text}, so a whole list compares as one string and a
// failure shows both lists in full.
std::string Describe(const std::vector<UIEvent>& events)
{
    std::string out;
    for (const UIEvent& e : events)
        out += "{" + std::to_string(e.type) + "," + std::to_string(e.arg1) + "," + std::to_string(e.arg2) + "," +
               std::to_string(e.value) + "," + e.text + "}";
    return out;
}

} // namespace

TEST(Collapse, UIEventsFollowTheirThreeRules)
{
    // In the first case the type 2 event with value 3 goes when the one with value 7 arrives,
    // although their arguments differ; type 5 therefore comes out first. In the fourth, the two
    // type 0 events differ in their first argument alone and become one, while the two type 1
    // events differ in the second argument and both stay.
    const struct {
        const char* rule;
        std::vector<UIEvent> in;
        std::string out;
    } cases[] = {
        {"any two preset changes are one kind",
         {MakeUIEvent(2, 0, 0, 3), MakeUIEvent(5, 0, 0, 0, "A"), MakeUIEvent(2, 1, 1, 7, "Lead")},
         "{5,0,0,0,A}{2,1,1,7,Lead}"},
        {"instance GUIDs: same first argument and text",
         {MakeUIEvent(6, 1, 0, 0, "{X}"), MakeUIEvent(6, 0, 0, 0, "{X}"), MakeUIEvent(6, 1, 5, 9, "{X}")},
         "{6,0,0,0,{X}}{6,1,5,9,{X}}"},
        {"instance GUIDs with other texts stay apart",
         {MakeUIEvent(6, 1, 0, 0, "{X}"), MakeUIEvent(6, 1, 0, 0, "{Y}")},
         "{6,1,0,0,{X}}{6,1,0,0,{Y}}"},
        {"other types: same type, second argument and value",
         {MakeUIEvent(0, 1, 0, -1), MakeUIEvent(0, 0, 0, -1), MakeUIEvent(1, 1, 1, -1), MakeUIEvent(1, 1, 0, -1)},
         "{0,0,0,-1,}{1,1,1,-1,}{1,1,0,-1,}"},
        {"other types with another value stay apart",
         {MakeUIEvent(5, 0, 0, 1, "A"), MakeUIEvent(5, 0, 0, 2, "B"), MakeUIEvent(5, 0, 0, 1, "C")},
         "{5,0,0,2,B}{5,0,0,1,C}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(Collapsed(c.in)), c.out) << c.rule;
}

TEST(Collapse, ParamEventsCollapsePerIndexAndKind)
{
    const auto out = Collapsed(std::vector<ParamEvent>{Event(4, 0, 0.1f), Event(4, 1, 0.2f), Event(4, 0, 0.3f),
                                                       Event(5, 0, 0.4f)});
    // The 0.3 event removes the 0.1 event of index 4 and kind 0 and is appended behind the kind 1
    // event, which thereby moves to the front.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, 1);
    EXPECT_EQ(out[0].value, 0.2f);
    EXPECT_EQ(out[1].kind, 0);
    EXPECT_EQ(out[1].value, 0.3f) << "the last kind-0 event, with its content";
    EXPECT_EQ(out[2].index, 5);
}

// A touch between two values is no barrier: in the fifth case 0.6 arrives after 513 and still
// removes the 0.4 that came before it.
TEST(Collapse, OnlyAValueReplacesAnEarlierValueOfItsParameter)
{
    // Parameter 5's requests in, what is left of them out; -106 stands for parameter 6's.
    // 513 touch, 512 release, 129 a relative step, -1 a value query.
    const struct {
        std::vector<ParamRequest> in;
        std::vector<float> out;
        const char* rule;
    } cases[] = {
        {{Request(5, 0.2f), Request(5, 0.7f)}, {0.7f}, "a value replaces a value"},
        {{Request(5, 0.2f), Request(5, 0.7f), Request(5, 129)}, {0.7f, 129}, "a step does not"},
        {{Request(5, 129), Request(5, 0.7f)}, {129, 0.7f}, "nor is a step replaced"},
        {{Request(5, 513), Request(5, 0.4f), Request(5, 512)}, {513, 0.4f, 512}, "touch, value, release all stay"},
        {{Request(5, 0.4f), Request(5, 513), Request(5, 0.6f), Request(5, 512)},
         {513, 0.6f, 512},
         "the touched value is the last"},
        {{Request(5, 513), Request(5, -1), Request(5, 512), Request(5, 1.0f), Request(5, 0.0f)},
         {513, -1, 512, 0.0f},
         "commands are never dropped"},
        {{Request(5, 0.5f), Request(6, 0.5f), Request(5, 0.5f)}, {-106, 0.5f}, "per parameter"},
    };
    for (const auto& c : cases) {
        std::vector<float> out;
        for (const ParamRequest& r : Collapsed(c.in))
            out.push_back(r.index == 5 ? r.value : -100.0f - float(r.index));
        EXPECT_EQ(out, c.out) << c.rule;
    }
}

TEST(Collapse, IndexedRecordsAndTransportsKeepTheirLastPerKey)
{
    // The argument's value is unused; it carries the type to test. The record tagged 10 must
    // vanish, leaving index 2 first and then index 1 with tag 30.
    auto check = [](auto tag) {
        using T = decltype(tag);
        const auto out = Collapsed(std::vector<T>{Indexed<T>(1, 10), Indexed<T>(2, 20), Indexed<T>(1, 30)});
        ASSERT_EQ(out.size(), 2u) << typeid(T).name();
        EXPECT_EQ(out[0].index, 2);
        EXPECT_EQ(out[1].index, 1);
        if constexpr (requires { out[1].hint; }) {
            EXPECT_EQ(out[1].hint, 30);
        }
        if constexpr (requires { out[1].info; }) {
            EXPECT_EQ(out[1].info.min, 30);
        }
    };
    check(ParamInfoRequest{});
    check(ParamInfoEvent{});
    check(ParamHint{});

    // play and playAgain share transport 0 but not the value, so the transport number alone
    // decides; the later record ends up behind stop.
    TransportEvent play{0, 1.0f}, stop{1, 1.0f}, playAgain{0, 0.0f};
    const auto out = Collapsed(std::vector<TransportEvent>{play, stop, playAgain});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].transport, 1);
    EXPECT_EQ(out[1].transport, 0);
    EXPECT_EQ(out[1].value, 0.0f);
}

TEST(Collapse, TakeReadsInArrivalOrderWithoutCollapsing)
{
    HeteroQueueParser parser;
    QueueReader<TransportEvent> reader(parser);
    // Both events are of transport 0, so a collapse would keep one of them; Take hands out both.
    Deliver(parser, TransportEvent{0, 1.0f});
    Deliver(parser, TransportEvent{0, 0.0f});
    TransportEvent event;
    ASSERT_TRUE(reader.Take(event));
    EXPECT_EQ(event.value, 1.0f);
    ASSERT_TRUE(reader.Take(event));
    EXPECT_EQ(event.value, 0.0f);
    EXPECT_FALSE(reader.Take(event));
    EXPECT_FALSE(reader.Poll());
}
