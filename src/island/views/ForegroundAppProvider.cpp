#include "island/views/ForegroundAppProvider.h"

ForegroundAppProvider::ForegroundAppProvider(QObject *parent)
    : QObject(parent)
{
}

ForegroundAppProvider::~ForegroundAppProvider() = default;

void ForegroundAppProvider::start()
{
    if (m_isObserving)
        return;
    m_isObserving = true;
}

void ForegroundAppProvider::stop()
{
    m_isObserving = false;
    m_prompt.reset();
    emit promptChanged(m_prompt);
}
