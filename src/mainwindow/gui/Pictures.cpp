#include "mainwindow/gui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace taxloom {

namespace {

// States.Image order: state names alphabetically, Puerto Rico in its place,
// the District of Columbia after Washington.
const char* const kCodes[52] = {"AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL",
                                "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT",
                                "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "PR",
                                "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "DC", "WV", "WI", "WY"};

QPixmap canvas() {
    QPixmap pm(kPictureSize, kPictureSize);
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace

QString statePictureCode(int index) {
    return index >= 0 && index < 52 ? QString::fromLatin1(kCodes[index]) : QString();
}

QIcon statePicture(int index) {
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A calm colour per state, spread round the colour wheel.
    QColor base = QColor::fromHsv((index * 137) % 360, 120, 175);
    QLinearGradient g(0, 0, 0, kPictureSize);
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(1, base.darker(140));
    QRectF tile(4, 4, kPictureSize - 8, kPictureSize - 8);
    p.setPen(QPen(QColor(230, 230, 230), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(tile, 9, 9);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(QColor(20, 20, 20, 120));
    p.drawText(tile.translated(1, 1), Qt::AlignCenter, statePictureCode(index));
    p.setPen(Qt::white);
    p.drawText(tile, Qt::AlignCenter, statePictureCode(index));
    return QIcon(pm);
}

QIcon reportIcon(int index) {
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet of paper with a folded corner, a coloured head band and lines.
    const QColor band = index == 2 ? QColor(200, 40, 40) : index == 1 ? QColor(40, 110, 190) : QColor(60, 140, 80);
    const QString title = index == 2   ? QStringLiteral("W-2")
                          : index == 1 ? QStringLiteral("1099")
                                       : QStringLiteral("1095-C");
    QPainterPath sheet;
    const qreal l = 12, t = 4, r = kPictureSize - 12, b = kPictureSize - 4, fold = 12;
    sheet.moveTo(l, t);
    sheet.lineTo(r - fold, t);
    sheet.lineTo(r, t + fold);
    sheet.lineTo(r, b);
    sheet.lineTo(l, b);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(250, 250, 245));
    p.drawPath(sheet);
    p.setBrush(QColor(210, 210, 200));
    QPainterPath corner;
    corner.moveTo(r - fold, t);
    corner.lineTo(r - fold, t + fold);
    corner.lineTo(r, t + fold);
    corner.closeSubpath();
    p.drawPath(corner);
    p.fillRect(QRectF(l + 1, t + 15, r - l - 2, 14), band);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(index == 0 ? 9 : 11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(l, t + 15, r - l, 14), Qt::AlignCenter, title);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(l + 5, t + 36 + i * 6), QPointF(r - 5 - (i % 2) * 8, t + 36 + i * 6));
    return QIcon(pm);
}

}  // namespace taxloom
