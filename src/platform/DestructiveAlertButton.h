#pragma once

#include <QPushButton>

// The confirm button of a destructive question in a message box
// (`ConfirmationContent::destructive`): the kit draws its title in the
// destructive colour of the application's scheme.
class DestructiveAlertButton final : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};
