#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace corvane::ui {

// A panel with a header line that collapses and expands its contents. The owner lays the
// contents out and tells the panel how tall they are.
class CategoryPanel : public QWidget {
public:
    static constexpr int header_height = 24;

    CategoryPanel(const QString& title, QWidget* parent);

    // The area the rows go in.
    QWidget* content() const { return content_; }
    // Sets the height of the contents; the panel is that plus its header while expanded.
    void set_content_height(int height);
    bool expanded() const;
    void set_expanded(bool expanded);
    QToolButton* header() const { return header_; }

    // Called after the panel was expanded or collapsed by its header.
    std::function<void()> on_toggled;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_children();
    void update_height();

    QToolButton* header_ = nullptr;
    QWidget* content_ = nullptr;
    int content_height_ = 0;
};

} // namespace corvane::ui
