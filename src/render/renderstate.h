#pragma once

#include <cstdint>

namespace tess {

// What the browser pane waits on. Every change goes through nextRenderState, so the pane's
// interacting conditions (a question out to the page, a process being ended, a render's load
// under way, a text waiting) can only combine in the ways its table allows.
struct RenderState
{
    // The page's render process, as far as the pane asked about it.
    enum class Page : std::uint8_t {
        Answering, // nothing asked, or it answered
        AskedForRender, // asked alongside a render's load, with a render's patience
        AskedForFlood, // asked again and again while it floods the console; the patience runs from the last answer
        EndingForRender, // ended for not answering a render's question; the engine has not noticed yet
        EndingForFlood, // ended for flooding; it stays ended
    };
    Page page = Page::Answering;
    bool loading = false; // a render's load was started and has not ended
    bool pending = false; // a text waits until the page answers or ends

    friend bool operator==(const RenderState &, const RenderState &) = default;
};

enum class RenderEvent : std::uint8_t {
    Text, // a new text to show
    Navigate, // a load that is not a render
    LoadEnded, // the render's load ended, or any load while no render is under way
    LeftPageLoadEnded, // the page being left reported its own end after the render began
    Answered, // the page answered the question out (of a flood's, the newest)
    AnsweredBehind, // a flood's earlier question was answered: the page runs, the window is behind its messages
    NoAnswer, // the question's time ran out and the process asked still holds the page
    NoAnswerMoved, // the time ran out, but the page has moved to another process
    Flooded, // console messages pour in faster than the window takes them
    Outpaced, // a flood's answer came so late that the messages before it hold too much of the window's memory
    ProcessEnded, // the page's process is gone (or ending it failed)
    GraceOver, // the engine did not report an ended process in time
};

// What the pane does for a transition, in this order.
enum RenderAction : unsigned {
    StopAsking = 1u << 0, // stop the question's timer
    AskForRender = 1u << 1, // ask the page, with a render's patience
    AskForFlood = 1u << 2, // ask the page, with a flood's patience
    LoadText = 1u << 3, // hand the waiting text to the server and load it
    LoadAgain = 1u << 4, // load the document's address again: its load went with the ended process
    EndProcess = 1u << 5, // end the page's process and give the engine a grace time to notice
    NoteFloodStop = 1u << 6, // tell the user why the page stopped
    ReportLoadEnd = 1u << 7, // pass the load's end on
    AwaitNextAnswer = 1u << 8, // start the flood's patience again
};

struct RenderInput
{
    RenderEvent event;
    bool processRuns = true; // for Text and Flooded: the page has a render process to ask
    bool ok = true; // for LoadEnded
};

struct RenderStep
{
    RenderState state;
    unsigned actions = 0;
    friend bool operator==(const RenderStep &, const RenderStep &) = default;
};

RenderStep nextRenderState(RenderState state, RenderInput input);

} // namespace tess
