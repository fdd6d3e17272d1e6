#!/usr/bin/env bash
# sord_validate over the bundle against the LV2 schemas of lv2-dev. Its exit
# status does not tell whether it found errors, so its summary line is what
# counts.
. "$(dirname "$0")/common.sh"

schemas=()
for spec in schemas core atom buf-size data-access dynmanifest event instance-access log midi morph \
            options parameters patch port-groups port-props presets resize-port state time ui units \
            uri-map urid worker; do
  schemas+=(/usr/lib/lv2/"$spec".lv2/*.ttl)
done
bundle=("$QV_BUNDLE"/*.ttl "$QV_BUNDLE"/presets/*.ttl)
bounded 60 sord_validate "${schemas[@]}" "${bundle[@]}" >validate.log 2>&1 || true
summary=$(grep '^Found ' validate.log || true)
echo "${summary:-sord_validate gave no summary}"
case $summary in
  "Found 0 errors "*) ;;
  *) cat validate.log >&2; fail "the bundle does not validate" ;;
esac
finish
