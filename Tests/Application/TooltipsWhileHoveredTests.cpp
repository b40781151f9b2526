// A window's tips come from the pointer's events: shown once it rests on a
// component with a tooltip, following that component's words, gone on a
// click, on a component without a tip, on leaving the window and after
// their time; back only when the pointer moves again.

#include "Application/TooltipsWhileHovered.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using MessageLoop::Deliver;
using MessageLoop::DeliverUntil;

// A window with a button that has a tip and one that has none, and its tips.
struct TipRig
{
    explicit TipRig (std::chrono::milliseconds showFor) : tips (window, 50ms, showFor)
    {
        window.setSize (300, 100);
        withTip.setBounds (10, 10, 120, 40);
        withTip.setTooltip ("Press to go");
        withoutTip.setBounds (160, 10, 120, 40);
        window.addAndMakeVisible (withTip);
        window.addAndMakeVisible (withoutTip);
        window.setTopLeftPosition (60, 60);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        Deliver();
        DeliverUntil ([this] { return window.getPeer() != nullptr && juce::Process::isForegroundProcess(); });
    }

    ~TipRig() { window.removeFromDesktop(); }

    // The pointer's events as the window system gives them to the window.
    void PointerTo (juce::Point<int> inWindow, juce::ModifierKeys buttons = {})
    {
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow.toFloat(), buttons,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        Deliver();
    }
    void PointerOnto (const juce::Component& component) { PointerTo (component.getBounds().getCentre()); }

    bool Shows (const juce::String& tip) { return DeliverUntil ([&] { return tips.ShownTip() == tip; }, 3s); }

    juce::Component window;
    juce::TextButton withTip { "With" }, withoutTip { "Without" };
    TooltipsWhileHovered tips;
};

TEST (TooltipsWhileHovered, ATipAppearsWhereThePointerRestsAndGoesWhenItIsNoLongerWanted)
{
    TipRig rig (10s);
    ASSERT_TRUE (juce::Process::isForegroundProcess()) << "the test window did not become active";

    rig.PointerOnto (rig.withTip);
    EXPECT_EQ (rig.tips.ShownTip(), "") << "not before the pointer has rested";
    EXPECT_TRUE (rig.Shows ("Press to go"));

    rig.withTip.setTooltip ("Press to go now");
    EXPECT_TRUE (rig.Shows ("Press to go now")) << "a shown tip follows its component's words";

    struct Step
    {
        const char* name;
        std::function<void (TipRig&)> act;
    };
    const Step steps[] = {
        { "onto a component without a tip", [] (TipRig& r) { r.PointerOnto (r.withoutTip); } },
        { "a click", [] (TipRig& r) { r.PointerTo (r.withTip.getBounds().getCentre(), juce::ModifierKeys::leftButtonModifier); } },
        { "out of the window", [] (TipRig& r) { r.PointerTo ({ -20, -20 }); } },
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE (step.name);
        rig.PointerTo (rig.withTip.getBounds().getCentre().translated (1, 0));
        rig.PointerOnto (rig.withTip);
        ASSERT_TRUE (rig.Shows ("Press to go now"));
        step.act (rig);
        EXPECT_TRUE (rig.Shows ("")) << "the tip is gone";
    }
}

TEST (TooltipsWhileHovered, ATipGoesAfterItsTimeAndComesBackOnlyWhenThePointerMoves)
{
    TipRig rig (300ms);
    ASSERT_TRUE (juce::Process::isForegroundProcess()) << "the test window did not become active";

    rig.PointerOnto (rig.withTip);
    ASSERT_TRUE (rig.Shows ("Press to go"));
    EXPECT_TRUE (rig.Shows ("")) << "gone after its time";
    EXPECT_FALSE (DeliverUntil ([&rig] { return rig.tips.ShownTip().isNotEmpty(); }, 1s))
        << "a pointer that stays where it was brings no tip back";

    rig.PointerTo (rig.withTip.getBounds().getCentre().translated (2, 0));
    EXPECT_TRUE (rig.Shows ("Press to go")) << "the pointer moved: the tip comes back";
}
}
