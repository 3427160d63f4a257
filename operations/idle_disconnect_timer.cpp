/*
 * Couples a repeating QTimer, which lives on the thread that builds it, with a flag guarded by a
 * mutex that decides whether a timeout may run the disconnect callback.
 */
#include "operations/idle_disconnect_timer.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

CIdleDisconnectTimer::CIdleDisconnectTimer(std::function<void()> disconnect, int periodMilliseconds)
    : m_disconnect(std::move(disconnect))
    , m_period(periodMilliseconds)
    , m_context(std::make_unique<QObject>())
    , m_timer(new QTimer(m_context.get()))
{
    m_timer->setSingleShot(false);
    m_timer->setInterval(m_period);
    QObject::connect(m_timer, &QTimer::timeout, m_context.get(), [this]() { OnTimeout(); });
}

CIdleDisconnectTimer::~CIdleDisconnectTimer()
{
    m_timer->stop();
}

void CIdleDisconnectTimer::OperationStarting()
{
    // A timeout can still run before this queued stop does; the flag set below turns it away.
    QMetaObject::invokeMethod(
        m_context.get(), [this]() { m_timer->stop(); }, Qt::QueuedConnection);
    std::lock_guard lock(m_mutex);
    m_suppress = 1;
}

void CIdleDisconnectTimer::OperationEnded()
{
    // Arming a running timer starts its count again.
    QMetaObject::invokeMethod(
        m_context.get(), [this]() { m_timer->start(); }, Qt::QueuedConnection);
    std::lock_guard lock(m_mutex);
    m_suppress = 0;
}

bool CIdleDisconnectTimer::IsSuppressed() const
{
    std::lock_guard lock(m_mutex);
    return m_suppress != 0;
}

bool CIdleDisconnectTimer::IsArmed() const
{
    return m_timer->isActive();
}

void CIdleDisconnectTimer::OnTimeout()
{
    // The lock is held through the callback, so a starting operation waits until the disconnect is
    // over. The mutex is not recursive: the callback must not call a method of this class that
    // takes it.
    std::lock_guard lock(m_mutex);
    if (m_suppress != 0)
        return;
    m_timer->stop();
    // Set before the callback, so that no second disconnect follows until another operation has
    // ended.
    m_suppress = 1;
    if (m_disconnect)
        m_disconnect();
}
