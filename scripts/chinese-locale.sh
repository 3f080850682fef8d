#!/usr/bin/env bash
# chinese-locale.sh: makes sure the zh_CN.UTF-8 locale is installed and stays so,
# for Wine (under any other locale it draws Chinese as boxes and its buttons in
# English). It is listed in /etc/locale.gen: Debian's locale-gen, which the
# locales package runs when it is configured, deletes the locale archive and
# makes again only the locales listed there, so one added by localedef alone
# comes and goes. --keep-existing leaves the other locales in place meanwhile.
set -euo pipefail
if grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null && locale -a | grep -qix 'zh_CN.utf8'; then
  exit 0
fi
sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
locale-gen --keep-existing >/dev/null
