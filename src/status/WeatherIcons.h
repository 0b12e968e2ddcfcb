#pragma once

#include "status/WeatherForecast.h"

#include <QPointF>
#include <QRectF>

class QDateTime;
class QPainter;

// The drawings of the animated weather icons: small vector scenes (sun,
// clouds, drops, flakes, fog, lightning) whose every position, size and
// opacity is a pure function of the icon side s and the phase t in seconds,
// so the same phase always gives the same picture and a paused icon is its
// t = 0 picture. Glows come from cached blurred shapes (blurred once per
// shape, size and pixel ratio), never from a blur per frame.
namespace WeatherIcons {

// v minus v truncated towards zero, plus 1 when negative: always in [0, 1).
double frac(double v);
// The lightning flash at phase t: 1 at 0.094 s into each 2.35 s cycle, a
// second flash of 0.72 about 0.26 s in, dark from 0.376 s on.
double lightningFlash(double phase);

// Where drop i of a rain column set is centred (side s, `count` drops).
QPointF rainDropCenter(double side, int count, int index, double yStart, double phase, double duration,
                       double fallDistance);
// The x a snowflake of a set of `count` sways about.
double snowflakeColumn(double side, int count, int index);

// The square the scene is drawn in: the offered frame's shorter side,
// centred in it.
QRectF iconSquare(const QRectF &frame);
// Kinds that move (cloudy and unavailable never do).
bool animates(WeatherCardIconKind kind);
// Seconds since 1 January 2001, 00:00:00 UTC, the phase of a running icon.
double referencePhase(const QDateTime &time);

// Draws the scene of `kind` in `iconSquare(frame)` at phase `phase`, at
// `opacity` overall.
void paint(QPainter &painter, WeatherCardIconKind kind, const QRectF &frame, double phase, double opacity = 1.0);

// Number of cached glow images (tests, benchmarks).
int glowCacheCount();

} // namespace WeatherIcons
