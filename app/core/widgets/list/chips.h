#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace nv {

// A checkable filter chip: an optional icon in its colour and a label; when selected it
// is filled with the accent and shows white bold text and a white icon. It is always as
// wide as its bold label needs, so selecting it never cuts the text nor moves its
// neighbours.
class Chip : public QPushButton {
    Q_OBJECT
public:
    Chip(const QString& text, const QString& icon = {}, const QColor& iconColor = {},
         QWidget* parent = nullptr);
    QString id() const { return property("chipId").toString(); }
    // Draws the icon in the colour of the checked state.
    void syncIcon();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How much wider the label is in the selected (bold) weight than in the current font.
    int boldExtra() const;

private:
    QString icon_;
    QColor iconColor_;
};

// A pill that shows a short text in a record colour (role, status, category): the
// colour on a 10 % tint of itself with a 30 % border. text() is the shown text.
class Badge : public QLabel {
    Q_OBJECT
public:
    Badge(const QString& text, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    void setIcon(const QString& icon); // optional leading Material icon
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_;
    QColor color_;
};

// A label whose text colour comes at run time (a role or status colour of the record
// tables); the theme gives its font.
class ColorText : public QLabel {
    Q_OBJECT
public:
    ColorText(const QString& text, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// A small filled circle in a run-time colour.
class ColorDot : public QWidget {
    Q_OBJECT
public:
    ColorDot(const QColor& color, int size, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// A row of exclusive chips that scrolls sideways between the arrow buttons "Sola
// kaydır" and "Sağa kaydır" (each enabled while more than 4 pixels remain on its side;
// a press scrolls 220 pixels over 250 ms; the wheel scrolls it too). The first chip
// (`allText`) stands for no filter; pressing a selected chip clears the filter.
class ChipStrip : public QWidget {
    Q_OBJECT
public:
    explicit ChipStrip(const QString& allText, QWidget* parent = nullptr);

    Chip* addChip(const QString& id, const QString& text, const QString& icon = {},
                  const QColor& iconColor = {});
    void clearChips();
    // The selected id; empty for none ("all").
    void setSelected(const QString& id);
    QString selected() const { return selected_; }
    QList<Chip*> chips() const;

    QPushButton* leftArrow() const { return left_; }
    QPushButton* rightArrow() const { return right_; }
    QScrollArea* scrollArea() const { return scroll_; }
    void scrollBy(int dx); // animated

signals:
    void selectionChanged(const QString& id); // by the user

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void press(Chip* chip);
    void refresh();
    void updateArrows();

    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QPushButton* left_;
    QPushButton* right_;
    Chip* all_;
    QString selected_;
    QVariantAnimation* animation_;
};

} // namespace nv
