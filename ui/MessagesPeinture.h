#pragma once
// Messages raised while something is being painted. A modal box run from
// inside a paint event (or with a painter open) re-enters the paint and
// backing-store code of Qt, which then fails; so what a drawing reports is
// held back and shown once the painter is closed, one box at a time.
#include <QSize>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/MessageBox.h"

// Runs `dessin` with its messages held back and returns them, in order.
std::vector<Message> RecueillirMessages(const std::function<void()>& dessin);

// Shows the messages at once, in order (outside any paint).
void MontrerMessages(const std::vector<Message>& messages);

// Shows the messages after the current event, one box at a time: messages
// queued while a box is up wait until it has been answered, and a message
// already waiting is not queued twice.
void DiffererMessages(const std::vector<Message>& messages);

// The paint handler of one window. A failed paint is reported once: closing
// its box exposes the window and paints it again, which fails the same way,
// so the same failure comes back only once the image or the window's size
// has changed.
class TPeintureSignalee {
 public:
  // `versionImage` changes whenever the window's image does.
  void Peindre(uint64_t versionImage, QSize taille, const std::function<void()>& dessin);

 private:
  struct Etat {
    uint64_t versionImage;
    QSize taille;
    bool operator==(const Etat&) const = default;
  };
  std::optional<Etat> FDernierEchec;
};
