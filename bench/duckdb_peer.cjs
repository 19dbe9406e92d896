// DuckDB as a benchmark peer, through its Node.js package: one task on the
// roster file, as a whole process like every other row of bench/run.sh.
//
//   [DUCKDB_THREADS=N] node duckdb_peer.cjs TASK FILE [QUERY]
//
// TASK is load (the CSV reader into a table), list (every row written to
// standard output), sortname or sortscore (a
// full-row ORDER BY, every row written to standard output), stats (the
// statistics' aggregates) or search (the rows whose name is QUERY, ignoring
// letter case, written out). run.sh installs @duckdb/node-api beside a copy
// of this file and runs it from there.
'use strict';
const { DuckDBInstance } = require('@duckdb/node-api');

const [task, file, query = ''] = process.argv.slice(2);

// The roster file: a header line, then seven tab-separated fields padded on
// the left. No quoting; the score is a number.
const quoted = (text) => "'" + String(text).replace(/'/g, "''") + "'";
const roster =
  `read_csv(${quoted(file)}, delim = '\\t', header = true, quote = '', escape = '', ` +
  `columns = {'no': 'VARCHAR', 'name': 'VARCHAR', 'gender': 'VARCHAR', 'phone': 'VARCHAR', ` +
  `'wechat': 'VARCHAR', 'dorm': 'VARCHAR', 'score': 'DOUBLE'})`;
const out = (select) => `COPY (${select}) TO '/dev/stdout' (DELIMITER '\\t', HEADER false)`;

const tasks = {
  load: `CREATE TABLE s AS SELECT * FROM ${roster}`,
  list: out(`SELECT * FROM ${roster}`),
  // Fields keep their padding; ltrim gives the same name key as the others.
  sortname: out(`SELECT * FROM ${roster} ORDER BY ltrim(name)`),
  sortscore: out(`SELECT * FROM ${roster} ORDER BY score DESC`),
  stats:
    `SELECT count(*), count_if(trim(gender) = 'M'), max(score), min(score), avg(score) ` +
    `FROM ${roster}`,
  search: out(`SELECT * FROM ${roster} WHERE lower(ltrim(name)) = lower(${quoted(query)})`),
};

async function main() {
  const sql = tasks[task];
  if (sql === undefined || file === undefined) {
    process.stderr.write('usage: node duckdb_peer.cjs load|list|sortname|sortscore|stats|search FILE [QUERY]\n');
    process.exit(2);
  }
  // DUCKDB_THREADS: the threads it may use (it ignores taskset's mask).
  const threads = process.env.DUCKDB_THREADS;
  const instance = await DuckDBInstance.create(':memory:', threads ? { threads } : undefined);
  const connection = await instance.connect();
  const result = await connection.runAndReadAll(sql);
  if (task === 'stats') process.stdout.write(JSON.stringify(result.getRowsJson()) + '\n');
  connection.closeSync();
}

main().catch((error) => {
  process.stderr.write(`${error.message}\n`);
  process.exit(1);
});
