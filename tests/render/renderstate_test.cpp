// Every transition of the browser pane's render states: from each state, each input, the
// state it leads to and what the pane does.

#include "renderstate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tess {

namespace {

using Page = RenderState::Page;
using E = RenderEvent;

// Gives the readable name of a page state for failure output. PrintTo uses it for the states of a
// failed comparison, and the second test for the start state in its message.
const char *name(Page p)
{
    // There is no default case, so a compiler that checks switches over enums can warn when a new
    // Page value has no name here.
    switch (p) {
    case Page::Answering: return "Answering";
    case Page::AskedForRender: return "AskedForRender";
    case Page::AskedForFlood: return "AskedForFlood";
    case Page::EndingForRender: return "EndingForRender";
    case Page::EndingForFlood: return "EndingForFlood";
    }
    // Reached only for a value outside the listed enumerators. Without it, such a value would run
    // off the end of a non-void function, which is undefined behaviour.
    return "?";
}

} // namespace

// GoogleTest finds this printer by argument-dependent lookup when EXPECT_EQ fails on a RenderStep.
// That lookup does not search unnamed namespaces, so the function stands between the two of them,
// directly in tess. The flags are printed only when set. The actions come out as one combined
// value, to be matched against the action constants by hand.
void PrintTo(const RenderStep &s, std::ostream *os)
{
    *os << name(s.state.page) << (s.state.loading ? " loading" : "") << (s.state.pending ? " pending" : "")
        << " actions=" << s.actions;
}

namespace {

// Shortens the table: at(Page::Answering) is an idle pane, at(Page::Answering, true) one with a
// load under way, and at(Page::AskedForRender, true, true) one that also has a text waiting.
constexpr RenderState at(Page page, bool loading = false, bool pending = false)
{
    // Filled by position. Both flags are bool, so swapping them would compile and silently change
    // the meaning of every row that sets just one.
    return RenderState{page, loading, pending};
}

// One transition to check. Rows are brace-initialised by position, so the order of these fields is
// the order of the columns in the table below.
struct Row
{
    // Printed when the row fails. It is what tells apart rows with the same start state and event.
    const char *why;
    RenderState from;
    // Event, then whether there is a process, then whether the load succeeded. Flags left out
    // count as true: {E::LoadEnded} is a successful load, and a failed one has to be spelled
    // {E::LoadEnded, true, false}.
    RenderInput input;
    // The state reached together with the actions asked of the pane. The actions are bits joined
    // with |, so a row says which ones are due but not in what order; 0 means the pane does
    // nothing.
    RenderStep to;
};

// Names the second field of RenderInput where it is false, the case in which there is nobody to
// put a question to.
constexpr bool noProcess = false;

// Grouped by event. For example, a text arriving in AskedForFlood moves to AskedForRender with
// loading set, and the pane stops the old question, asks a new one and loads at once. The same
// text in AskedForRender only sets pending, and goes out later on an answer, a successful load end
// or the end of the process. Combinations without a row are held only to the general rules of the
// second test.
const Row rows[] = {
    // A text.
    {"first text: no process to ask", at(Page::Answering), {E::Text, noProcess}, {at(Page::Answering, true), LoadText}},
    {"text: asked alongside its load",
     at(Page::Answering),
     {E::Text},
     {at(Page::AskedForRender, true), AskForRender | LoadText}},
    {"text while loading: asked again",
     at(Page::Answering, true),
     {E::Text},
     {at(Page::AskedForRender, true), AskForRender | LoadText}},
    {"text while asked for a render waits",
     at(Page::AskedForRender, true),
     {E::Text},
     {at(Page::AskedForRender, true, true), 0}},
    {"text while asked for a flood asks itself",
     at(Page::AskedForFlood),
     {E::Text},
     {at(Page::AskedForRender, true), StopAsking | AskForRender | LoadText}},
    {"text while asked for a flood, process gone",
     at(Page::AskedForFlood),
     {E::Text, noProcess},
     {at(Page::Answering, true), StopAsking | LoadText}},
    {"text while ending for a render waits",
     at(Page::EndingForRender, true),
     {E::Text},
     {at(Page::EndingForRender, true, true), 0}},
    {"text while ending for a flood waits",
     at(Page::EndingForFlood),
     {E::Text},
     {at(Page::EndingForFlood, false, true), 0}},
    // Another load.
    {"navigate ends the render's load",
     at(Page::AskedForRender, true, true),
     {E::Navigate},
     {at(Page::AskedForRender, false, true), 0}},
    // Load ends.
    {"load ends", at(Page::Answering, true), {E::LoadEnded}, {at(Page::Answering), ReportLoadEnd}},
    {"load fails", at(Page::Answering, true), {E::LoadEnded, true, false}, {at(Page::Answering), ReportLoadEnd}},
    {"load ends: the page answered",
     at(Page::AskedForRender, true),
     {E::LoadEnded},
     {at(Page::Answering), StopAsking | ReportLoadEnd}},
    {"load ends: the waiting text goes",
     at(Page::AskedForRender, true, true),
     {E::LoadEnded},
     {at(Page::Answering, true), StopAsking | LoadText | ReportLoadEnd}},
    {"failed load is no answer",
     at(Page::AskedForRender, true, true),
     {E::LoadEnded, true, false},
     {at(Page::AskedForRender, false, true), ReportLoadEnd}},
    {"a flooding page's load ends",
     at(Page::AskedForFlood, true),
     {E::LoadEnded},
     {at(Page::Answering), StopAsking | ReportLoadEnd}},
    {"load end from an ending process",
     at(Page::EndingForRender, true),
     {E::LoadEnded, true, false},
     {at(Page::EndingForRender, true), 0}},
    {"load end from a flood's ending process", at(Page::EndingForFlood), {E::LoadEnded}, {at(Page::EndingForFlood), 0}},
    {"left page's end during a render",
     at(Page::AskedForRender, true),
     {E::LeftPageLoadEnded},
     {at(Page::AskedForRender, true), 0}},
    {"left page's end with no render",
     at(Page::Answering),
     {E::LeftPageLoadEnded},
     {at(Page::Answering), ReportLoadEnd}},
    // Answers.
    {"answer", at(Page::AskedForRender, true), {E::Answered}, {at(Page::Answering, true), StopAsking}},
    {"answer: the waiting text goes",
     at(Page::AskedForRender, true, true),
     {E::Answered},
     {at(Page::Answering, true), StopAsking | LoadText}},
    {"answer to a flood's question", at(Page::AskedForFlood), {E::Answered}, {at(Page::Answering), StopAsking}},
    {"late answer", at(Page::Answering), {E::Answered}, {at(Page::Answering), 0}},
    {"earlier flood answer: patience again",
     at(Page::AskedForFlood),
     {E::AnsweredBehind},
     {at(Page::AskedForFlood), AwaitNextAnswer}},
    {"earlier flood answer while loading",
     at(Page::AskedForFlood, true),
     {E::AnsweredBehind},
     {at(Page::AskedForFlood, true), AwaitNextAnswer}},
    {"earlier flood answer after a render's question",
     at(Page::AskedForRender, true),
     {E::AnsweredBehind},
     {at(Page::AskedForRender, true), 0}},
    {"earlier flood answer after the end",
     at(Page::EndingForFlood),
     {E::AnsweredBehind},
     {at(Page::EndingForFlood), 0}},
    {"answer after the end", at(Page::EndingForRender, true), {E::Answered}, {at(Page::EndingForRender, true), 0}},
    // No answer.
    {"no answer to a render's question",
     at(Page::AskedForRender, true),
     {E::NoAnswer},
     {at(Page::EndingForRender, true), EndProcess}},
    {"no answer to a flood's question",
     at(Page::AskedForFlood),
     {E::NoAnswer},
     {at(Page::EndingForFlood), NoteFloodStop | EndProcess}},
    {"no answer, nothing asked", at(Page::Answering), {E::NoAnswer}, {at(Page::Answering), 0}},
    {"flood's answers too far behind",
     at(Page::AskedForFlood),
     {E::Outpaced},
     {at(Page::EndingForFlood), NoteFloodStop | EndProcess}},
    {"too far behind after the flood's question", at(Page::Answering), {E::Outpaced}, {at(Page::Answering), 0}},
    {"too far behind, asked for a render",
     at(Page::AskedForRender, true),
     {E::Outpaced},
     {at(Page::AskedForRender, true), 0}},
    {"no answer from a process the page left",
     at(Page::AskedForRender, true, true),
     {E::NoAnswerMoved},
     {at(Page::Answering, true), StopAsking | LoadText}},
    {"no answer from a process the page left, no text",
     at(Page::AskedForRender, true),
     {E::NoAnswerMoved},
     {at(Page::Answering, true), StopAsking}},
    // Floods.
    {"flood: asked", at(Page::Answering), {E::Flooded}, {at(Page::AskedForFlood), AskForFlood}},
    {"flood while loading: asked",
     at(Page::Answering, true),
     {E::Flooded},
     {at(Page::AskedForFlood, true), AskForFlood}},
    {"flood with no process", at(Page::Answering), {E::Flooded, noProcess}, {at(Page::Answering), 0}},
    {"flood while asked already", at(Page::AskedForRender, true), {E::Flooded}, {at(Page::AskedForRender, true), 0}},
    {"flood while ending", at(Page::EndingForFlood), {E::Flooded}, {at(Page::EndingForFlood), 0}},
    // Process ends.
    {"crash while answering", at(Page::Answering), {E::ProcessEnded}, {at(Page::Answering), 0}},
    {"ended for a render: its document again",
     at(Page::EndingForRender, true),
     {E::ProcessEnded},
     {at(Page::Answering, true), StopAsking | LoadAgain}},
    {"ended for a render: the newest text instead",
     at(Page::EndingForRender, true, true),
     {E::ProcessEnded},
     {at(Page::Answering, true), StopAsking | LoadText}},
    {"ended for a flood stays ended", at(Page::EndingForFlood), {E::ProcessEnded}, {at(Page::Answering), StopAsking}},
    {"ended for a flood: the waiting text",
     at(Page::EndingForFlood, false, true),
     {E::ProcessEnded},
     {at(Page::Answering, true), StopAsking | LoadText}},
    {"crash while asked for a render",
     at(Page::AskedForRender, true),
     {E::ProcessEnded},
     {at(Page::Answering, true), StopAsking | LoadAgain}},
    {"crash while asked for a flood", at(Page::AskedForFlood), {E::ProcessEnded}, {at(Page::Answering), StopAsking}},
    // The engine slow to notice.
    {"grace over for a render",
     at(Page::EndingForRender, true),
     {E::GraceOver},
     {at(Page::Answering, true), StopAsking | LoadAgain}},
    {"grace over for a flood",
     at(Page::EndingForFlood, false, true),
     {E::GraceOver},
     {at(Page::Answering, true), StopAsking | LoadText}},
    {"grace over after the engine noticed", at(Page::Answering, true), {E::GraceOver}, {at(Page::Answering, true), 0}},
    {"grace over while asked again",
     at(Page::AskedForRender, true),
     {E::GraceOver},
     {at(Page::AskedForRender, true), 0}},
};

// Each row carries its own start state, so rows do not depend on one another and can be added or
// reordered freely.
TEST(RenderState, EveryTransition)
{
    // EXPECT rather than ASSERT: a failed row does not stop the loop, and one run shows every row
    // that a change to the transitions has touched.
    for (const Row &row : rows)
        EXPECT_EQ(nextRenderState(row.from, row.input), row.to) << row.why;
}

// Whatever comes, the pane never loads a text while a question of a render is out without
// having asked, never waits with no question or ending to wait on, and a text never waits
// while the page answers.
TEST(RenderState, NoInputLeadsToAStuckState)
{
    // C++ cannot list the values of an enum, so both lists are kept by hand. A new page or event
    // that is not added here is simply not tried.
    const Page pages[] = {Page::Answering, Page::AskedForRender, Page::AskedForFlood, Page::EndingForRender,
                          Page::EndingForFlood};
    // Twelve events with two flags make 48 inputs. With the 18 start states left after the skip
    // below, that is 864 single steps.
    const E events[] = {E::Text,     E::Navigate,       E::LoadEnded,    E::LeftPageLoadEnded,
                        E::Answered, E::AnsweredBehind, E::NoAnswer,     E::NoAnswerMoved,
                        E::Flooded,  E::Outpaced,       E::ProcessEnded, E::GraceOver};
    for (Page page : pages) {
        for (bool loading : {false, true}) {
            for (bool pending : {false, true}) {
                // Includes states no row starts from, such as EndingForFlood while loading.
                const RenderState from = at(page, loading, pending);
                // A waiting text exists only while there is something to wait on.
                if (pending && page == Page::Answering)
                    continue;
                for (E event : events) {
                    // Both flags vary for every event, even where they seem to have no bearing on
                    // it, so the rules may not rely on a sensible combination.
                    for (bool process : {false, true}) {
                        for (bool ok : {false, true}) {
                            // One step from each start is enough to cover longer runs: a result
                            // that keeps the rules is itself one of the starts tried here.
                            const RenderStep to = nextRenderState(from, {event, process, ok});
                            // The number is the event's value in its enum, not its position in the
                            // list above. The flags are not in the text, so several failures can
                            // read the same.
                            const std::string what = std::string(name(page)) + " event " + std::to_string(int(event));
                            // This also justifies the skipped starts: if no step leads to a
                            // waiting text in Answering, that state cannot arise from the others.
                            EXPECT_FALSE(to.state.pending && to.state.page == Page::Answering) << what;
                            // When a process ends, a waiting text replaces the old document:
                            // EndingForRender gives LoadAgain without one and LoadText with one,
                            // never both.
                            EXPECT_FALSE((to.actions & LoadText) && (to.actions & LoadAgain)) << what;
                            if (to.actions & (LoadText | LoadAgain)) {
                                // Holds even when the input itself ended a load: on LoadEnded with
                                // a text waiting, loading stays set, now for the new text. The
                                // reverse is not required, since an answer may leave an earlier
                                // load running.
                                EXPECT_TRUE(to.state.loading) << what;
                            }
                            // Asking means the state says so, and the timer that went with the
                            // last question stops first or is restarted by the ask.
                            if (to.actions & AskForRender) {
                                EXPECT_EQ(to.state.page, Page::AskedForRender) << what;
                            }
                            if (to.actions & (AskForFlood | AwaitNextAnswer)) {
                                // AwaitNextAnswer renews the patience for a flood's question that
                                // is still out, so it makes sense in this state alone.
                                EXPECT_EQ(to.state.page, Page::AskedForFlood) << what;
                            }
                            if (to.actions & EndProcess) {
                                // The state has to remember why the process was ended, because its
                                // end is handled differently: after a render something is loaded
                                // again, after a flood only a waiting text is.
                                EXPECT_TRUE(to.state.page == Page::EndingForRender ||
                                            to.state.page == Page::EndingForFlood)
                                    << what;
                            }
                            // Leaving a question or an ending always stops its timer.
                            if (from.page != Page::Answering && to.state.page == Page::Answering) {
                                // A late NoAnswer does nothing in Answering, but it would end the
                                // process if it came while a newer question was out. Going from a
                                // flood's question straight to a render's does not pass this
                                // check; a row in the table covers it.
                                EXPECT_TRUE(to.actions & StopAsking) << what;
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace

} // namespace tess
