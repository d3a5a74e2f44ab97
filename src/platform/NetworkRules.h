#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkReply;

// The rules every request of ours to the outside follows: what goes over the network is
// encrypted (https), with plain http only to this machine (tests, local mirrors); every
// redirect is held to the same rule; and no request runs longer than its caller allows.
namespace kinora::network {

// True for an https URL with a host, and for an http URL whose host is this machine.
bool isSecureOrLoopback(const QUrl &url);

// Makes `reply` (whose request asked for QNetworkRequest::UserVerifiedRedirectPolicy) follow a
// redirect only to a URL that isSecureOrLoopback; any other ends the request. Call right after
// the request was sent.
void keepRedirectsSecure(QNetworkReply *reply);
// The redirect target a request was ended for, or an empty URL.
QUrl refusedRedirect(const QNetworkReply *reply);

// Ends `reply` once `limit` has passed since this call, however steadily data still arrives.
void limitTotalTime(QNetworkReply *reply, std::chrono::milliseconds limit);
// True when the request was ended by its limitTotalTime.
bool ranOutOfTime(const QNetworkReply *reply);

// Why a finished request failed, in words ("redirected to http://…, which is not https"),
// or the reply's own error text (completed where Qt leaves its reason out); empty when it did
// not fail.
QString failureText(const QNetworkReply *reply, std::chrono::milliseconds limit);

} // namespace kinora::network
