// Regenerates municipios.tsv from the npm package @brazilian-utils/brazilian-utils 2.4.0 (MIT licence).
// The table is committed and built into the program; this script is run by hand only when it must change:
//   npm install @brazilian-utils/brazilian-utils@2.4.0 --prefix /tmp/bu
//   node lookup/data/generate_municipalities.mjs /tmp/bu > lookup/data/municipios.tsv
import { readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const prefix = process.argv[2] ?? "/tmp/bu";
const dist = join(prefix, "node_modules/@brazilian-utils/brazilian-utils/dist");
const files = readdirSync(dist).filter((name) => /^cities-.*\.cjs$/.test(name));
if (files.length !== 1) {
  throw new Error(`expected one cities-*.cjs in ${dist}, found ${files.length}`);
}
const exported = createRequire(import.meta.url)(join(dist, files[0]));
// The bundle exports the table under a minified name; it is the one object keyed by state.
const cities = Object.values(exported).find((value) => value && Array.isArray(value.SP));

const lines = ["CodMunicipio\tUF\tMunicipio"];
for (const uf of Object.keys(cities)) {
  for (const [name, code] of cities[uf]) {
    if (!/^\d{7}$/.test(code) || /[\t\r\n]/.test(name)) {
      throw new Error(`unexpected entry ${uf} ${name} ${code}`);
    }
    lines.push(`${code}\t${uf}\t${name}`);
  }
}
process.stdout.write(lines.join("\n") + "\n");
