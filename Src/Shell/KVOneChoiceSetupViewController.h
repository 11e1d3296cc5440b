#pragma once
// A one-choice list over a per-user setting section: the row of the stored value carries the check
// mark on every appearance; a tap stores the row's value. The two image-level screens are made of it.
#include "Platform/UI/TableViewController.h"

#include <QStringList>

class KVOneChoiceSetupViewController : public TableViewController
{
    Q_OBJECT
public:
    int chosenIndex() const { return m_chosen; }

    int numberOfRowsInSection(TableView *, int) override { return int(m_texts.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *, const IndexPath &path) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &path) override;
    // Every orientation, like the setting screens before them.
    bool shouldAutorotateToInterfaceOrientation(int) override { return true; }
    int supportedInterfaceOrientations() override;

protected:
    KVOneChoiceSetupViewController(QString title, QString section, QStringList texts, QStringList values,
                                   QObject *parent);
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The row a stored value marks.
    virtual int rowOfValue(const QString &value) const = 0;
    // After the value was stored (or not).
    virtual void stored(bool ok) { Q_UNUSED(ok); }

    const QString &section() const { return m_section; }

private:
    void prepareUI();

    QString m_title;
    QString m_section;
    QStringList m_texts;
    QStringList m_values;
    int m_chosen = 0;
};
