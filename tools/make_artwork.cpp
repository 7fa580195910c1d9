// tonvale-make-artwork OUT_DIR
//
// Draws every bitmap of the window (named by resource id, e.g. 178.png) and the
// window icon (266.png) into OUT_DIR, and the window icon at the desktop's
// icon sizes into OUT_DIR/icons (installed into the hicolor theme). The
// pictures in res/artwork are the output of this program; change the drawing
// here and run it again to change them.
//
// Rules the pictures keep: buttons are drawn on the window's light blue
// (#BBDEFB) so their anti-aliased edges blend into it, and every pixel outside
// a button's outline is pure white, which the window region cuts away; no
// pixel inside an outline is pure white. Buttons that share an outline (normal,
// hover, disabled) are drawn from one path.

#include <functional>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "tools/picture_folder.h"

namespace {

const QColor kWindow = tonvale::tools::kWindowBlue;
const QColor kInk(0x0D, 0x47, 0xA1);   // glyphs on the normal look
const QColor kEdge(0x1E, 0x88, 0xE5);  // normal outline
const QColor kFaceTop(0xFF, 0xFF, 0xFF);
const QColor kFaceBottom(0xE3, 0xF2, 0xFD);
const QColor kHoverTop(0x42, 0xA5, 0xF5);
const QColor kHoverBottom(0x15, 0x65, 0xC0);
const QColor kHoverEdge(0x0D, 0x47, 0xA1);
const QColor kOnHover(0xFE, 0xFE, 0xFE);  // near white: pure white is "outside"
const QColor kDisabledFace(0xEC, 0xEF, 0xF1);
const QColor kDisabledEdge(0xB0, 0xBE, 0xC5);
const QColor kDisabledInk(0x90, 0xA4, 0xAE);

enum class Look { Normal, Hover, Disabled };

// A picture with words also has an icon-only twin under its id + 1000, over
// which the program draws the caption in the user's language.
constexpr int kIconOnly = 1000;

// Buttons are drawn once at 1× and once at 2× (for a device pixel ratio of
// 2): the same drawing at twice the pixels, saved as <id>@2x.png.
int g_scale = 1;

void save(const QImage& image, int id) {
    tonvale::tools::save_picture(image,
                                 QString::number(id) + (g_scale == 2 ? QStringLiteral("@2x") : ""));
}

QFont word_font(int pixel_size) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixel_size);
    f.setBold(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A button picture: `outline` filled in the look's colours, `glyph` drawn in
// the look's ink, then everything outside the outline made pure white.
using GlyphFn = std::function<void(QPainter&, const QColor& ink, const QColor& face)>;

QImage button(QSize size, const QPainterPath& outline, Look look, const GlyphFn& glyph) {
    QImage img(size * g_scale, QImage::Format_RGB32);
    img.fill(kWindow);
    QPainter p(&img);
    p.scale(g_scale, g_scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = outline.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    QColor edge, ink;
    switch (look) {
        case Look::Normal:
            fill.setColorAt(0, kFaceTop);
            fill.setColorAt(1, kFaceBottom);
            edge = kEdge;
            ink = kInk;
            break;
        case Look::Hover:
            fill.setColorAt(0, kHoverTop);
            fill.setColorAt(1, kHoverBottom);
            edge = kHoverEdge;
            ink = kOnHover;
            break;
        case Look::Disabled:
            fill.setColorAt(0, kDisabledFace);
            fill.setColorAt(1, kDisabledFace);
            edge = kDisabledEdge;
            ink = kDisabledInk;
            break;
    }
    p.setPen(QPen(edge, 2.0));
    p.setBrush(fill);
    p.drawPath(outline);
    p.setPen(Qt::NoPen);
    glyph(p, ink, look == Look::Hover ? kHoverBottom : kFaceBottom);
    p.end();

    // Coverage of the outline (with its pen): zero coverage = outside.
    QImage cover(size * g_scale, QImage::Format_Alpha8);
    cover.fill(0);
    QPainter c(&cover);
    c.scale(g_scale, g_scale);
    c.setRenderHint(QPainter::Antialiasing);
    c.setPen(QPen(Qt::black, 2.0));
    c.setBrush(Qt::black);
    c.drawPath(outline);
    c.end();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uchar* alpha = cover.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            if (alpha[x] == 0) {
                line[x] = qRgb(255, 255, 255);
            } else if ((line[x] & 0xffffff) == 0xffffff) {
                line[x] = qRgb(254, 254, 254);
            }
        }
    }
    return img;
}

QPainterPath rounded(QSize size, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 1.5, size.width() - 3.0, size.height() - 3.0), radius, radius);
    return path;
}

QPainterPath circle(QSize size) {
    QPainterPath path;
    path.addEllipse(QRectF(1.5, 1.5, size.width() - 3.0, size.height() - 3.0));
    return path;
}

// ---- glyphs, each drawn into a square `r` ----

void g_plus(QPainter& p, const QRectF& r, const QColor& ink) {
    const qreal t = r.width() * 0.18;
    p.setBrush(ink);
    p.drawRoundedRect(
        QRectF(r.center().x() - t / 2, r.top() + r.height() * 0.12, t, r.height() * 0.76), t / 3,
        t / 3);
    p.drawRoundedRect(
        QRectF(r.left() + r.width() * 0.12, r.center().y() - t / 2, r.width() * 0.76, t), t / 3,
        t / 3);
}

void g_minus(QPainter& p, const QRectF& r, const QColor& ink) {
    const qreal t = r.width() * 0.18;
    p.setBrush(ink);
    p.drawRoundedRect(
        QRectF(r.left() + r.width() * 0.12, r.center().y() - t / 2, r.width() * 0.76, t), t / 3,
        t / 3);
}

void g_cross(QPainter& p, const QRectF& r, const QColor& ink) {
    p.save();
    p.translate(r.center());
    p.rotate(45);
    p.translate(-r.center());
    g_plus(p, r, ink);
    p.restore();
}

void g_info(QPainter& p, const QRectF& r, const QColor& ink, const QColor& face) {
    p.setBrush(ink);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    p.setBrush(face == kHoverBottom ? kHoverBottom : kFaceTop);
    const qreal w = r.width() * 0.16;
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.27), w * 0.62, w * 0.62);
    p.drawRoundedRect(
        QRectF(r.center().x() - w / 2, r.top() + r.height() * 0.42, w, r.height() * 0.40), w / 3,
        w / 3);
}

void g_gear(QPainter& p, const QRectF& r, const QColor& ink, const QColor& face) {
    const QPointF c = r.center();
    const qreal outer = r.width() * 0.48, inner = r.width() * 0.34;
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-r.width() * 0.09, -outer, r.width() * 0.18, outer), 1.5, 1.5);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(i * 45.0);
        teeth.addPath(t.map(tooth));
    }
    QPainterPath body;
    body.addEllipse(c, inner + 1, inner + 1);
    p.setBrush(ink);
    p.drawPath(teeth.united(body));
    p.setBrush(face == kHoverBottom ? kHoverBottom : kFaceTop);
    p.drawEllipse(c, r.width() * 0.15, r.width() * 0.15);
}

void g_arrow(QPainter& p, const QRectF& r, const QColor& ink, qreal angle) {
    // An arrow pointing up, turned by `angle` degrees clockwise.
    p.save();
    p.translate(r.center());
    p.rotate(angle);
    const qreal s = r.width();
    QPainterPath a;
    a.moveTo(0, -s * 0.42);
    a.lineTo(s * 0.38, s * 0.02);
    a.lineTo(s * 0.13, s * 0.02);
    a.lineTo(s * 0.13, s * 0.42);
    a.lineTo(-s * 0.13, s * 0.42);
    a.lineTo(-s * 0.13, s * 0.02);
    a.lineTo(-s * 0.38, s * 0.02);
    a.closeSubpath();
    p.setBrush(ink);
    p.drawPath(a);
    p.restore();
}

void g_folder(QPainter& p, const QRectF& r, const QColor& ink, bool open) {
    const qreal w = r.width(), h = r.height();
    QPainterPath back;
    back.moveTo(r.left(), r.top() + h * 0.18);
    back.lineTo(r.left() + w * 0.38, r.top() + h * 0.18);
    back.lineTo(r.left() + w * 0.48, r.top() + h * 0.30);
    back.lineTo(r.right(), r.top() + h * 0.30);
    back.lineTo(r.right(), r.bottom() - h * 0.12);
    back.lineTo(r.left(), r.bottom() - h * 0.12);
    back.closeSubpath();
    p.setBrush(ink);
    p.drawPath(back);
    if (open) {
        QPainterPath flap;
        flap.moveTo(r.left() + w * 0.16, r.top() + h * 0.48);
        flap.lineTo(r.right() + w * 0.08, r.top() + h * 0.48);
        flap.lineTo(r.right() - w * 0.10, r.bottom() - h * 0.12);
        flap.lineTo(r.left(), r.bottom() - h * 0.12);
        flap.closeSubpath();
        // The flap in the face colour, outlined in ink, so it reads on both looks.
        p.setPen(QPen(ink, 1.5));
        p.setBrush(ink == kOnHover ? kHoverTop : kFaceTop);
        p.drawPath(flap);
        p.setPen(Qt::NoPen);
    }
}

void g_play(QPainter& p, const QRectF& r, const QColor& ink) {
    QPainterPath t;
    t.moveTo(r.left() + r.width() * 0.22, r.top());
    t.lineTo(r.right(), r.center().y());
    t.lineTo(r.left() + r.width() * 0.22, r.bottom());
    t.closeSubpath();
    p.setBrush(ink);
    p.drawPath(t);
}

void g_stop(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setBrush(ink);
    p.drawRoundedRect(
        r.adjusted(r.width() * 0.08, r.height() * 0.08, -r.width() * 0.08, -r.height() * 0.08), 1.5,
        1.5);
}

void g_pause(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setBrush(ink);
    const qreal w = r.width() * 0.30;
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.08, r.top(), w, r.height()), 1.2, 1.2);
    p.drawRoundedRect(QRectF(r.right() - r.width() * 0.08 - w, r.top(), w, r.height()), 1.2, 1.2);
}

// A bracket "[" (left) or "]" (right) of stroke t.
void g_bracket(QPainter& p, const QRectF& r, const QColor& ink, bool left, qreal t) {
    p.setBrush(ink);
    const qreal x = left ? r.left() : r.right() - t;
    p.drawRect(QRectF(x, r.top(), t, r.height()));
    const qreal foot = r.width();
    const qreal fx = left ? r.left() : r.right() - foot;
    p.drawRect(QRectF(fx, r.top(), foot, t));
    p.drawRect(QRectF(fx, r.bottom() - t, foot, t));
}

void g_word(QPainter& p, const QRectF& r, const QColor& ink, const QString& word, int px) {
    p.setFont(word_font(px));
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, word);
    p.setPen(Qt::NoPen);
}

// ---- the buttons ----

void large(int normal_id, int hover_id, const QString& word,
           const std::function<void(QPainter&, const QRectF&, const QColor&, const QColor&)>& g) {
    const QSize size(115, 52);
    const QPainterPath outline = rounded(size, 12);
    const QRectF icon(12, 12, 28, 28);
    const QRectF text(44, 6, 115 - 44 - 8, 40);
    for (const auto& [id, look] : {std::pair{normal_id, Look::Normal}, {hover_id, Look::Hover}}) {
        save(button(size, outline, look,
                    [&](QPainter& p, const QColor& ink, const QColor& face) {
                        g(p, icon, ink, face);
                        g_word(p, text, ink, word, word.size() >= 6 ? 13 : 15);
                    }),
             id);
        // The icon alone (id + 1000): the program writes the caption itself.
        save(button(size, outline, look,
                    [&](QPainter& p, const QColor& ink, const QColor& face) {
                        g(p, icon, ink, face);
                    }),
             id + kIconOnly);
    }
}

void small_with_word(QSize size, int normal_id, int hover_id, const QString& word, bool open) {
    const QPainterPath outline = rounded(size, 9);
    const QRectF icon(9, 8, 22, 19);
    const QRectF text(33, 4, size.width() - 33 - 6, size.height() - 8);
    for (const auto& [id, look] : {std::pair{normal_id, Look::Normal}, {hover_id, Look::Hover}}) {
        save(button(size, outline, look,
                    [&](QPainter& p, const QColor& ink, const QColor&) {
                        g_folder(p, icon, ink, open);
                        g_word(p, text, ink, word, 12);
                    }),
             id);
        if (open)  // a word, not "...": also the icon alone
            save(button(size, outline, look,
                        [&](QPainter& p, const QColor& ink, const QColor&) {
                            g_folder(p, icon, ink, open);
                        }),
                 id + kIconOnly);
    }
}

using PlayerGlyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

void player(int id, Look look, const PlayerGlyph& g) {
    const QSize size(34, 34);
    save(button(size, circle(size), look,
                [&](QPainter& p, const QColor& ink, const QColor&) {
                    g(p, QRectF(10, 10, 14, 14), ink);
                }),
         id);
}

void convert_button(int id, Look look, bool with_word = true) {
    const QSize size(90, 93);
    save(button(size, rounded(size, 18), look,
                [&](QPainter& p, const QColor& ink, const QColor&) {
                    // Three bars turning into an arrow: audio in, file out.
                    p.setBrush(ink);
                    const qreal heights[] = {14, 26, 18};
                    for (int i = 0; i < 3; ++i)
                        p.drawRoundedRect(QRectF(17 + i * 8, 36 - heights[i] / 2, 5, heights[i]), 2,
                                          2);
                    QPainterPath a;
                    a.moveTo(44, 28);
                    a.lineTo(56, 28);
                    a.lineTo(56, 18);
                    a.lineTo(74, 36);
                    a.lineTo(56, 54);
                    a.lineTo(56, 44);
                    a.lineTo(44, 44);
                    a.closeSubpath();
                    p.drawPath(a);
                    if (with_word)
                        g_word(p, QRectF(4, 58, 82, 26), ink, QStringLiteral("Start"), 17);
                }),
         with_word ? id : id + kIconOnly);
}

void slider_channel(int id, bool selected) {
    const QSize size(660, 236);
    QImage img(size, QImage::Format_RGB32);
    const QColor panel = selected ? QColor(0xFF, 0xE0, 0xB2) : QColor(0xF4, 0xF9, 0xFE);
    const QColor grid = selected ? QColor(0xFF, 0xCC, 0x80) : QColor(0xDC, 0xEB, 0xF8);
    const QColor axis = selected ? QColor(0xF5, 0x7C, 0x00) : QColor(0x90, 0xCA, 0xF9);
    img.fill(panel);
    QPainter p(&img);
    p.setPen(grid);
    for (int x = 66; x < size.width(); x += 66) p.drawLine(x, 0, x, size.height() - 1);
    for (int y = 59; y < size.height(); y += 59) p.drawLine(0, y, size.width() - 1, y);
    p.setPen(axis);
    p.drawLine(0, size.height() / 2, size.width() - 1, size.height() / 2);
    p.setPen(selected ? QColor(0xFB, 0x8C, 0x00) : QColor(0x64, 0xB5, 0xF6));
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.end();
    save(img, id);
}

void slider_thumb(int id) {
    QImage img(3, 236, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        img.setPixel(0, y, qRgb(0xEF, 0x9A, 0x9A));
        img.setPixel(1, y, qRgb(0xC6, 0x28, 0x28));
        img.setPixel(2, y, qRgb(0xEF, 0x9A, 0x9A));
    }
    img.setPixel(0, 0, qRgb(255, 0, 255));  // the key colour: taken from pixel (0, 0)
    save(img, id);
}

void header_boxes(int id) {
    QImage img(48, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    // Image 0: a neutral (indeterminate) box; 1: unchecked; 2: checked.
    for (int i = 0; i < 3; ++i) {
        const QRect box(i * 16 + 2, 2, 12, 12);
        p.setPen(i == 0 ? QColor(0x90, 0xA4, 0xAE) : kEdge);
        p.setBrush(i == 2 ? kEdge : QColor(0xFE, 0xFE, 0xFE));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (i == 0) p.fillRect(box.adjusted(3, 5, -4, -6), QColor(0x90, 0xA4, 0xAE));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xFE, 0xFE, 0xFE), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(32 + 4.5, 8.0);
    tick.lineTo(32 + 7.0, 10.5);
    tick.lineTo(32 + 11.5, 5.0);
    p.drawPath(tick);
    p.end();
    // 8-bit like the original strip; magenta stays exact in the palette.
    save(img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither), id);
}

// The window icon drawn on a 64 x 64 grid, scaled to `size` pixels square.
QImage window_icon_image(int size) {
    const int s = 64;
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / qreal(s), size / qreal(s));
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, kHoverTop);
    g.setColorAt(1, kHoverBottom);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, s - 4, s - 4), 14, 14);
    // A waveform with a marked stretch between two brackets.
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(QRectF(21, 12, 22, 40));
    const qreal heights[] = {10, 20, 30, 16, 36, 24, 12, 26, 18, 8};
    p.setBrush(QColor(255, 255, 255));
    for (int i = 0; i < 10; ++i)
        p.drawRoundedRect(QRectF(8.5 + i * 5, 32 - heights[i] / 2, 3, heights[i]), 1.5, 1.5);
    p.setBrush(QColor(0xFF, 0xB7, 0x4D));
    g_bracket(p, QRectF(17, 10, 6, 44), QColor(0xFF, 0xB7, 0x4D), true, 3);
    g_bracket(p, QRectF(41, 10, 6, 44), QColor(0xFF, 0xB7, 0x4D), false, 3);
    p.end();
    return img;
}

void window_icon(int id) { save(window_icon_image(64), id); }

// The desktop icons (hicolor theme sizes), written as icons/tonvale-<size>.png.
void desktop_icons() {
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        tonvale::tools::save_picture(window_icon_image(size),
                                     QStringLiteral("icons/tonvale-%1").arg(size));
}

}  // namespace

void draw_buttons() {
    using P = QPainter;
    using R = QRectF;
    using C = QColor;
    large(178, 331, QStringLiteral("Add"),
          [](P& p, const R& r, const C& ink, const C&) { g_plus(p, r, ink); });
    large(188, 334, QStringLiteral("Remove"),
          [](P& p, const R& r, const C& ink, const C&) { g_minus(p, r, ink); });
    large(254, 330, QStringLiteral("About"),
          [](P& p, const R& r, const C& ink, const C& face) { g_info(p, r, ink, face); });
    large(326, 339, QStringLiteral("Settings"),
          [](P& p, const R& r, const C& ink, const C& face) { g_gear(p, r, ink, face); });
    large(328, 338, QStringLiteral("Clear"),
          [](P& p, const R& r, const C& ink, const C&) { g_cross(p, r, ink); });
    large(344, 345, QStringLiteral("Up"),
          [](P& p, const R& r, const C& ink, const C&) { g_arrow(p, r, ink, 0); });
    large(346, 347, QStringLiteral("Down"),
          [](P& p, const R& r, const C& ink, const C&) { g_arrow(p, r, ink, 180); });

    convert_button(186, Look::Normal);
    convert_button(333, Look::Hover);
    convert_button(186, Look::Normal, false);
    convert_button(333, Look::Hover, false);
    small_with_word(QSize(65, 35), 199, 332, QStringLiteral("..."), false);
    small_with_word(QSize(96, 35), 204, 336, QStringLiteral("Open"), true);

    const PlayerGlyph play = [](P& p, const R& r, const C& ink) { g_play(p, r, ink); };
    const PlayerGlyph stop = [](P& p, const R& r, const C& ink) {
        g_stop(p, r.adjusted(1, 1, -1, -1), ink);
    };
    const PlayerGlyph pause = [](P& p, const R& r, const C& ink) { g_pause(p, r, ink); };
    const PlayerGlyph start_point = [](P& p, const R& r, const C& ink) {
        g_bracket(p, QRectF(r.left(), r.top(), 5, r.height()), ink, true, 2.5);
        g_play(p, QRectF(r.left() + 6, r.top() + 2, 8, r.height() - 4), ink);
    };
    const PlayerGlyph end_point = [](P& p, const R& r, const C& ink) {
        g_play(p, QRectF(r.left(), r.top() + 2, 8, r.height() - 4), ink);
        g_bracket(p, QRectF(r.right() - 5, r.top(), 5, r.height()), ink, false, 2.5);
    };
    const PlayerGlyph play_selection = [](P& p, const R& r, const C& ink) {
        const QRectF w = r.adjusted(-2, 0, 2, 0);
        g_bracket(p, QRectF(w.left(), w.top(), 4, w.height()), ink, true, 2.0);
        g_play(p, QRectF(w.left() + 4, w.top() + 3, 9, w.height() - 6), ink);
        g_bracket(p, QRectF(w.right() - 4, w.top(), 4, w.height()), ink, false, 2.0);
    };
    player(301, Look::Disabled, play);
    player(302, Look::Normal, play);
    player(342, Look::Hover, play);
    player(303, Look::Disabled, stop);
    player(304, Look::Normal, stop);
    player(343, Look::Hover, stop);
    player(310, Look::Normal, pause);
    player(341, Look::Hover, pause);
    player(320, Look::Normal, start_point);
    player(340, Look::Hover, start_point);
    player(321, Look::Normal, end_point);
    player(335, Look::Hover, end_point);
    player(325, Look::Normal, play_selection);
    player(337, Look::Hover, play_selection);
}

int main(int argc, char** argv) {
    // Offscreen unless told otherwise: no display is needed to draw.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (const int status = tonvale::tools::open_picture_folder(argc, argv)) return status;

    for (const int scale : {1, 2}) {
        g_scale = scale;
        draw_buttons();
    }
    g_scale = 1;

    slider_channel(306, false);
    slider_channel(307, true);
    slider_thumb(308);
    header_boxes(292);
    window_icon(266);
    desktop_icons();

    return tonvale::tools::report_pictures();
}
