/*
 * Installs the fake as the shared instance when asked, and clears that instance on destruction.
 */
#include "platform/testing/FakeAudioOutputMute.h"

FakeAudioOutputMute::FakeAudioOutputMute(bool install, QObject *parent)
    : AudioOutputMute(parent), m_installed(install)
{
    if (m_installed)
        setInstance(this);
}

FakeAudioOutputMute::~FakeAudioOutputMute()
{
    if (m_installed)
        setInstance(nullptr);
}
