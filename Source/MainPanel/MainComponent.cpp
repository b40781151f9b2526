#include "MainPanel/MainComponent.h"

#include "MainPanel/FocusWhenOffered.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

namespace
{
constexpr int tickPeriodMs = 100;

// The unit may take this long between status polls while it finalises.
constexpr std::chrono::milliseconds finalizePollWait = std::chrono::seconds (10);
}

MainComponent::MainComponent()
    : MainComponent ([] { return CreateDriverClient (finalizePollWait); })
{
}

MainComponent::MainComponent (const ClientFactory& makeClient)
{
    // The window behind is transparent, so the desktop shows faintly through.
    setOpaque (false);

    CreateWidgets();
    SetUpKeyboard();
    SetUpAccessibility();
    setSize (400, 200);

    // Ready before Initialize, whose scan brings the first summary.
    report = PanelReport::FromEnvironment();
    if (report != nullptr)
        reportPlacement = std::make_unique<PanelReport::PlacementWatcher> (*this, [this] { ReportPanel(); });

    client = makeClient();
    jassert (client != nullptr);
    // Initialize reports its scan. When it fails before scanning, the empty
    // list is summarised all the same, so that the panel never offers the
    // button it was created with for units nobody has looked for.
    if (client->Initialize (this, OnClientEvent) != ClientStatus::Ok)
        ShowScanSummary();
    startTimer (tickPeriodMs);
    juce::Timer::callPendingTimersSynchronously();
}

MainComponent::~MainComponent()
{
    stopTimer();
    reportPlacement.reset();

    // The client goes first, while every widget and image it may report to
    // still exists: letting a connected unit go sends Disconnected, and its
    // notification sources must not call a panel that is gone.
    client.reset();

    // No widget may keep a look-and-feel that is about to be deleted.
    versionLabel->setLookAndFeel (nullptr);
    deviceLabel->setLookAndFeel (nullptr);
    messageLabel->setLookAndFeel (nullptr);
    infoLabel->setLookAndFeel (nullptr);
    progressSlider->setLookAndFeel (nullptr);
    statusLabel->setLookAndFeel (nullptr);
}

std::unique_ptr<Halvo_VRX_UpdateClientLibrary> MainComponent::CreateDriverClient (
    std::chrono::milliseconds pollWait, std::function<void (std::chrono::milliseconds)> sleeper)
{
    auto driverClient = std::make_unique<VRX_UpdateClientInterface> (pollWait, std::move (sleeper));
    driverClient->SetUpNotifications();
    return driverClient;
}
