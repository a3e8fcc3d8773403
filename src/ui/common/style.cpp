#include "ui/common/style.h"

#include "ui/common/enter_presses_button.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTimer>

namespace corvane::ui {

QFont house_font() {
    // Where Verdana is missing (Linux, Wine), DejaVu Sans stands in: it has nearly Verdana's
    // widths, so captions laid out for Verdana still fit. Without the list, Windows falls back
    // to the first face it knows, which may well be a serif one.
    QFont font;
    font.setFamilies({"Verdana", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void apply_window_style(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, window_background);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setFont(house_font());
    enter_presses_focused_button(window);
}

QLabel* make_label(QWidget* parent, const char* name, int left, int top, const QColor& color,
                   int point_size, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // The label starts from its parent's font, so apply_window_style has to run on the parent
    // first. A point_size of 0 keeps the parent's size.
    QFont font = parent->font();
    if (point_size > 0) font.setPointSize(point_size);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->move(left, top);
    return label;
}

namespace {

// Stands for QIcon::fromTheme(theme, standard icon), or the standard icon alone when there is
// no theme name, and builds that icon the first time it is needed; every question is then
// passed on to it. With a side, the icon is the uniform one of that side. Looking an icon up
// in the system's icon themes and drawing it takes milliseconds, which a window that shows at
// once should not spend before its first paint.
//
// With a widget, the icon is not even built for the widget's first paint, which leaves its
// place empty: the build follows in a turn of its own, and the widget is painted again. The
// main window shows so, at once, and its icons a moment later.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QString theme, QStyle::StandardPixmap fallback, int uniform_side = 0,
                       QWidget* painted_later = nullptr)
        : theme_(std::move(theme)), fallback_(fallback), uniform_side_(uniform_side),
          painted_later_(painted_later) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        if (later()) return;
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (later()) return blank(size, 1.0);
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (later()) return blank(size, scale);
        // QIcon asks with the size already in device pixels.
        if (scale == 1.0) return icon().pixmap(size, 1.0, mode, state);
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // The common style draws every standard icon the windows ask for, so the icon is never
    // null; asking does not build it (a caption's fitting asks).
    bool isNull() override { return built_ && icon_.isNull(); }
    QString key() const override { return QStringLiteral("corvane-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    // True while the widget's icon waits for its own turn: plans that turn the first time.
    bool later() {
        if (built_ || !painted_later_) return false;
        if (!build_planned_) {
            build_planned_ = true;
            // The widget's own icon is built, whichever copy of this engine it holds.
            QWidget* widget = painted_later_;
            QTimer::singleShot(1, widget, [widget, side = uniform_side_] {
                if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    button->icon().actualSize(QSize(side, side));
                widget->update();
            });
        }
        return true;
    }
    static QPixmap blank(const QSize& size, qreal scale) {
        QPixmap picture(size);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        return picture;
    }
    const QIcon& icon() {
        if (!built_) {
            const QIcon standard = QApplication::style()->standardIcon(fallback_);
            icon_ = theme_.isEmpty() ? standard : QIcon::fromTheme(theme_, standard);
            if (uniform_side_ > 0) icon_ = uniform_icon(icon_, uniform_side_);
            built_ = true;
        }
        return icon_;
    }

    QString theme_;
    QStyle::StandardPixmap fallback_;
    int uniform_side_ = 0;
    QPointer<QWidget> painted_later_;
    bool build_planned_ = false;
    // Separate from icon_.isNull(), so that a lookup with an empty result is not repeated.
    bool built_ = false;
    QIcon icon_;
};

QPushButton* make_button(QWidget* parent, const char* name, int left, int top, int width,
                         int height, int icon, int icon_side) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(left, top, width, height);
    button->setIcon(QIcon(new DeferredIconEngine(
        QString(), static_cast<QStyle::StandardPixmap>(icon), icon_side, button)));
    button->setIconSize(QSize(icon_side, icon_side));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

QPushButton* make_step_button(QWidget* parent, const char* name, int left, int top, int icon) {
    QPushButton* button = make_button(parent, name, left, top, 170, 36, icon, 24);
    button->setStyleSheet("QPushButton { text-align: left; padding-left: 6px; }");
    return button;
}

QPushButton* make_icon_button(QWidget* parent, const char* name, int left, int top, int icon) {
    return make_button(parent, name, left, top, 50, 50, icon, 32);
}

QIcon deferred_icon(const char* theme, QStyle::StandardPixmap fallback) {
    return QIcon(new DeferredIconEngine(QString::fromUtf8(theme), fallback));
}

QIcon deferred_icon(QStyle::StandardPixmap standard) {
    return QIcon(new DeferredIconEngine(QString(), standard));
}

QIcon uniform_icon(const QIcon& icon, int side) {
    const QPixmap picture = icon.pixmap(QSize(side, side));
    const qreal ratio = picture.devicePixelRatio();
    // The canvas is sized in device pixels and then given the ratio, so drawing uses units of
    // side: side 24 at ratio 2 makes 48 x 48 pixels, addressed as 24 x 24.
    QPixmap canvas(QSize(side, side) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    const QSizeF size = picture.deviceIndependentSize();
    QPainter painter(&canvas);
    // Half of the space left over goes on each side: a 16 x 16 picture on a side of 24 starts at
    // (4, 4).
    painter.drawPixmap(
        QRectF((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height()),
        picture, QRectF(picture.rect()));
    painter.end();
    return QIcon(canvas);
}

int header_text_width(const QHeaderView* header, int section) {
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = header->orientation();
    option.section = section;
    option.text = header->model()->headerData(section, header->orientation()).toString();
    // The header's own size hint measures in bold, for highlighted sections; the grids draw
    // their headers in the plain font.
    option.fontMetrics = header->fontMetrics();
    return header->style()
        ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
        .width();
}

void set_caption(QPushButton* button, const QString& text, const QString& hint) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    // The caption gets the contents width less the icon and a gap of 4: with contents 158 wide and
    // an icon of 24, 130 remain.
    int room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    if (!button->icon().isNull()) room -= button->iconSize().width() + 4;
    const QString shown = button->fontMetrics().elidedText(text, Qt::ElideRight, room);
    button->setText(shown);
    // A caption that fits leaves the hint alone, and an empty hint then clears an earlier tooltip.
    // A cut caption without a hint shows just the whole text.
    if (shown == text || hint.isEmpty())
        button->setToolTip(shown == text ? hint : text);
    else
        button->setToolTip(text + "\n" + hint);
}

} // namespace corvane::ui
