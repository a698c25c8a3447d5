[2]
UPDATE db_version SET version = $1