#include "renderstate.h"

namespace tess {

namespace {

using Page = RenderState::Page;

bool asked(Page page)
{
    return page == Page::AskedForRender || page == Page::AskedForFlood;
}

bool ending(Page page)
{
    return page == Page::EndingForRender || page == Page::EndingForFlood;
}

// The page answered: a text that came meanwhile goes now, without asking again.
RenderStep answered(RenderState s, unsigned actions)
{
    s.page = Page::Answering;
    actions |= StopAsking;
    if (s.pending) {
        s.pending = false;
        s.loading = true;
        actions |= LoadText;
    }
    return {s, actions};
}

RenderStep processGone(RenderState s)
{
    const bool forRender = s.page == Page::AskedForRender || s.page == Page::EndingForRender;
    s.page = Page::Answering;
    unsigned actions = StopAsking;
    if (s.pending) {
        s.pending = false;
        s.loading = true;
        actions |= LoadText;
    } else if (forRender) {
        // The document was on its way into the ended process.
        s.loading = true;
        actions |= LoadAgain;
    }
    // A page ended for flooding stays ended: loading it again would start the flood again.
    return {s, actions};
}

} // namespace

RenderStep nextRenderState(RenderState s, RenderInput in)
{
    switch (in.event) {
    case RenderEvent::Text: {
        s.pending = true;
        unsigned actions = 0;
        // A render asks the page itself, with less patience than a flood's question.
        if (s.page == Page::AskedForFlood) {
            s.page = Page::Answering;
            actions |= StopAsking;
        }
        if (s.page != Page::Answering)
            return {s, actions}; // the newest text goes once the page has answered or ended
        s.pending = false;
        s.loading = true;
        // A page stuck in a script would never let the new document commit. The load goes at
        // once and the page is asked alongside; without an answer in time its process is ended
        // and the document loaded again.
        if (in.processRuns) {
            s.page = Page::AskedForRender;
            actions |= AskForRender;
        }
        return {s, actions | LoadText};
    }
    case RenderEvent::Navigate: s.loading = false; return {s, 0};
    case RenderEvent::LeftPageLoadEnded:
        if (s.loading)
            return {s, 0};
        [[fallthrough]];
    case RenderEvent::LoadEnded:
        // A load that ended with its process is gone with it; it goes again.
        if (ending(s.page))
            return {s, 0};
        s.loading = false;
        // A document that finished loading shows its process is not stuck.
        if (in.ok && asked(s.page))
            return answered(s, ReportLoadEnd);
        return {s, ReportLoadEnd};
    case RenderEvent::Answered:
        if (!asked(s.page))
            return {s, 0};
        return answered(s, 0);
    case RenderEvent::AnsweredBehind:
        // Its messages reach the window late, and the answers with them: each one shows the page
        // ran, and the next one gets the flood's patience again.
        if (s.page != Page::AskedForFlood)
            return {s, 0};
        return {s, AwaitNextAnswer};
    case RenderEvent::Outpaced:
        if (s.page != Page::AskedForFlood)
            return {s, 0};
        s.page = Page::EndingForFlood;
        return {s, NoteFloodStop | EndProcess};
    case RenderEvent::NoAnswer:
        if (s.page == Page::AskedForRender) {
            s.page = Page::EndingForRender;
            return {s, EndProcess};
        }
        if (s.page == Page::AskedForFlood) {
            s.page = Page::EndingForFlood;
            return {s, NoteFloodStop | EndProcess};
        }
        return {s, 0};
    case RenderEvent::NoAnswerMoved:
        // The page no longer depends on the process that was asked.
        if (!asked(s.page))
            return {s, 0};
        return answered(s, 0);
    case RenderEvent::Flooded:
        // One that logs in an endless loop never answers; one that returns to its event loop does.
        if (s.page != Page::Answering || !in.processRuns)
            return {s, 0};
        s.page = Page::AskedForFlood;
        return {s, AskForFlood};
    case RenderEvent::ProcessEnded:
        // The next load starts a new process.
        if (s.page == Page::Answering)
            return {s, 0};
        return processGone(s);
    case RenderEvent::GraceOver:
        if (!ending(s.page))
            return {s, 0};
        return processGone(s);
    }
    return {s, 0};
}

} // namespace tess
