# The hourly merge of the QSL route store where systemd is not running (with
# systemd, qslroute-hourly.timer does it, and this line does nothing).
PATH=/usr/bin:/bin
15 * * * * qsl [ -d /run/systemd/system ] || /usr/libexec/qslroute/qslhourly >>/var/log/qsl/qslhourly.log 2>&1
