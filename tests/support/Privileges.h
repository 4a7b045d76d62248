#pragma once
// Running a test's body with the rights that arranging other owners, groups,
// capabilities and ACLs takes, and as other users, whoever runs the suite.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What `corps` returns, run in a child with root's rights over the files it
// makes, and a fresh temporary folder as its /tmp and $TMPDIR (in a mount
// namespace of its own), which every user can reach. When the suite does not
// run as root, the child is root of a new user namespace where the ids 0 to
// 65535 are mapped, onto the user's own id and its subordinate ids from
// /etc/subuid and /etc/subgid (through newuidmap and newgidmap). Nothing when
// that cannot be had here, with the reason in `raison`. What went wrong with
// the child is reported.
std::optional<std::string> AvecLesDroitsDeRoot(const std::function<std::string()>& corps, std::string& raison);

// What `corps` returns, run in a child (for limits that must not reach the
// test itself).
std::string DansUnEnfant(const std::function<std::string()>& corps);

// What `corps` returns, run in a child as `uid` and `gid` with the
// supplementary groups `groupes` (from root's rights).
std::string CommeUtilisateur(uid_t uid, gid_t gid, const std::vector<gid_t>& groupes,
                             const std::function<std::string()>& corps);
