#pragma once

class QUrl;

// Where outgoing requests may go. Normally anywhere; the test programs allow
// only this machine, so that no test reaches a real service.
namespace NetworkPolicy {

bool allows(const QUrl &url);
void setLoopbackOnly(bool loopbackOnly);

} // namespace NetworkPolicy
