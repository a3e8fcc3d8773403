#pragma once

#include "core/common/prompter.h"
#include "core/mqtt/mqtt_topics.h"
#include "core/shell/app_state.h"
#include "ui/common/language_aware.h"

#include <QDialog>

#include <functional>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;

namespace corvane::ui {

class GridModel;
class GridView;
class TFMonitor;
class TFTopicTemplate;

// The "Set MQTT Topics" dialog: the topics the converter publishes and the one it subscribes
// to, read from the project's MQTT_Set_Topic.xml at every showing and written back at OK.
class TFMQTT_Set_Topic : public QDialog, public LanguageAware {
public:
    TFMQTT_Set_Topic(const core::TextTable& texts, const core::ProjectPaths& files,
                     core::RowClipboard& clipboard,
                     std::function<core::TableOptions()> table_options, core::Prompter& prompter,
                     QWidget* parent);

    // The template editor opened from the Template column; created after this window.
    void set_template_editor(TFTopicTemplate* editor) { template_editor_ = editor; }
    // The publish monitor that Monitor opens on the project as saved; created after this window.
    void set_monitor(TFMonitor* monitor) { monitor_ = monitor; }

    void Set_Lang() override;
    // The checks of OK: true when all pass; otherwise the first failure is shown.
    // (Controllo_dati: "data check", the name the checks have always had.)
    bool Controllo_dati();
    void Btn_OKClick();
    // Cancel, Escape and the close box: edits are thrown away only when the installer agrees.
    void reject() override;
    void Btn_DelRowClick();
    void Btn_InsRowClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();
    // Opens the template editor on a cell; OK puts the edited text into it.
    void Show_Form_Topic(core::TopicTable table, int row, int col);

    core::MqttTopics& topics() { return topics_; }
    GridView* view(core::TopicTable table) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    core::TopicTable shown_table() const;
    void commit_edits();
    // Rows below the first empty one are not saved: asks before leaving any typed row out.
    // False when the installer goes back to the empty row.
    bool keep_rows_left_out();
    void build_layout();
    void build_table(core::TopicTable table);
    // Monitor is on when the project as saved can be watched; its hint says why not otherwise.
    void update_monitor_button();

    const core::TextTable& texts_;
    // The active project's files: the same record, renewed whenever a project is opened.
    const core::ProjectPaths& files_;
    // The one row clipboard every table of the program shares.
    core::RowClipboard& clipboard_;
    std::function<core::TableOptions()> table_options_;
    core::Prompter& prompter_;
    core::MqttTopics topics_;
    TFTopicTemplate* template_editor_ = nullptr;
    TFMonitor* monitor_ = nullptr;
    std::vector<std::string> Hint_MQTT_Set_Topic_Pub;
    std::vector<std::string> Hint_MQTT_Set_Topic_Sub;

    QLabel* L_SW_Code = nullptr;
    QLabel* L_Title = nullptr;
    QTabWidget* PC_MQTT = nullptr;
    GridView* ACG_Pub = nullptr;
    GridView* ACG_Sub = nullptr;
    GridModel* pub_model_ = nullptr;
    GridModel* sub_model_ = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_DelRow = nullptr;
    QPushButton* Btn_InsRow = nullptr;
    QPushButton* Btn_CopyRow = nullptr;
    QPushButton* Btn_PasteRow = nullptr;
    QPushButton* Btn_Monitor = nullptr;
};

} // namespace corvane::ui
