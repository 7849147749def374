/*
 * Declares a frame that its owner fills through setText and setWidgetStyleSheets and then watches
 * through buttonClicked or asks through CheckedId.
 */
#pragma once
// A titled row of two or three exclusive choices (ids 1, 2, 3).

#include <QFrame>
#include <QString>

class QButtonGroup;
class QLabel;
class QPushButton;

class cOptionButton : public QFrame {
    Q_OBJECT
public:
    explicit cOptionButton(QWidget* pParent = nullptr);

    // An empty Third leaves the third button as it is.
    void setText(const QString& Title, const QString& First, const QString& Second,
                 const QString& Third = QString());
    void setWidgetStyleSheets(const QString& TitleStyle, const QString& First, const QString& Second,
                              const QString& Third = QString());
    void setChecked(int Id);
    void AdjustFontSize(int PixelSize);

    int CheckedId() const;
    // Null for ids outside 1 to 3; id 3 is returned even while hidden.
    QPushButton* Button(int Id) const;
    QLabel* Title() const { return pTitle; }

signals:
    void buttonClicked(int Id);

private:
    QLabel* pTitle;
    QPushButton* pButtons[3];
    QButtonGroup* pGroup;
};
